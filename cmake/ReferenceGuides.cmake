# The reference guides that Help's Manual command opens: PDF files made from the texts in
# resources/documentation by scripts/make_reference_guides.py, into the build folder's
# "documentation"; tonvara_copy_resources puts them among the resources beside each binary.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TONVARA_GUIDES_DIR "${CMAKE_BINARY_DIR}/documentation")
set(_guide_outputs
    "${TONVARA_GUIDES_DIR}/en/Vorn Tonvara Reference Guidel_e.pdf"
    "${TONVARA_GUIDES_DIR}/jp/Vorn Tonvara Reference Guidel_j.pdf")
add_custom_command(
    OUTPUT ${_guide_outputs}
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/make_reference_guides.py"
            "${PROJECT_SOURCE_DIR}/resources/documentation" "${TONVARA_GUIDES_DIR}"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make_reference_guides.py"
            "${PROJECT_SOURCE_DIR}/resources/documentation/en/reference-guide.txt"
            "${PROJECT_SOURCE_DIR}/resources/documentation/jp/reference-guide.txt"
    COMMENT "Making the reference guides"
    VERBATIM)
add_custom_target(tonvara_reference_guides DEPENDS ${_guide_outputs})
