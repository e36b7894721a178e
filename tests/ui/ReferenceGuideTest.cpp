// The reference guides made at build time lie where the path helper points, as PDF files that a
// viewer can read: a header, a cross-reference table whose offsets point at their objects, a trailer.
#include "ui/AppUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
    // A file that cannot be read gives an empty string, which structureFault then reports as
    // having no PDF header. The length is passed explicitly, so zero bytes in the file do not cut
    // the text short.
    std::string contentOf (const std::string& path)
    {
        juce::MemoryBlock bytes;
        if (! juce::File (juce::String::fromUTF8 (path.c_str())).loadFileAsData (bytes))
            return {};
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    bool textAt (const std::string& pdf, size_t position, const std::string& text)
    {
        // std::string::compare throws when the position lies beyond the end, so that is tested
        // first. Text that would run past the end simply compares unequal.
        return position <= pdf.size() && pdf.compare (position, text.size(), text) == 0;
    }

    // What is wrong with the file's structure; nothing when the header, every offset of the
    // cross-reference table, the trailer and the start of the table agree.
    std::optional<std::string> structureFault (const std::string& pdf)
    try
    {
        // Searching backwards from position 0 can match only at the very start of the file.
        if (pdf.rfind ("%PDF-1.", 0) != 0)
            return "no PDF header";
        const auto startKey = pdf.rfind ("startxref\n");
        if (startKey == std::string::npos || pdf.find ("%%EOF", startKey) == std::string::npos)
            return "no startxref or end marker";
        // "startxref\n" is 10 characters long. stoul stops at the first character after the
        // digits, so the rest of the file does no harm.
        const auto tableAt = std::stoul (pdf.substr (startKey + 10));
        if (! textAt (pdf, tableAt, "xref\n0 "))
            return "startxref does not point at the table";
        // "xref\n0 " is 7 characters long, so for "xref\n0 12\n" the text between there and the
        // line end is "12".
        const auto countEnd = pdf.find ('\n', tableAt + 7);
        const auto count = std::stoi (pdf.substr (tableAt + 7, countEnd - tableAt - 7));
        const auto entries = countEnd + 1;
        // The count includes the free entry 0, so a file with at least one object has 2 or more.
        if (count < 2 || ! textAt (pdf, entries, "0000000000 65535 f \n"))
            return "no free head entry";
        for (int number = 1; number < count; ++number)
        {
            // Entries are exactly 20 bytes, which lets entry 3 be found at entries + 60 without
            // reading the ones before it.
            const auto entryAt = entries + 20 * static_cast<size_t> (number);
            // substr throws when it starts beyond the end, hence the guard. A cut-off last entry
            // comes back shorter than 20 bytes and is reported as malformed.
            const auto entry = entryAt < pdf.size() ? pdf.substr (entryAt, 20) : std::string();
            // Bytes 0 to 9 hold the offset, 10 to 18 the generation and the in-use mark, and 19
            // the line end.
            if (entry.size() != 20 || entry.substr (10, 9) != " 00000 n " || entry[19] != '\n')
                return "entry " + std::to_string (number) + " malformed: " + entry;
            const auto offset = std::stoul (entry.substr (0, 10));
            const auto header = std::to_string (number) + " 0 obj";
            if (! textAt (pdf, offset, header))
                return "entry " + std::to_string (number) + " does not point at its object";
        }
        // The search begins behind the last entry, so a wrong count also shows up here when it
        // leads past the trailer.
        const auto trailer = pdf.find ("trailer", entries + 20 * static_cast<size_t> (count));
        if (trailer == std::string::npos || trailer > startKey)
            return "no trailer after the table";
        const auto dictionary = pdf.substr (trailer, startKey - trailer);
        // The space after the number matters: without it "/Size 12" would also be found in "/Size
        // 120".
        if (dictionary.find ("/Size " + std::to_string (count) + " ") == std::string::npos || dictionary.find ("/Root 1 0 R") == std::string::npos)
            return "the trailer's size or root is wrong";
        // The space after "/Type /Page" keeps the "/Type /Pages" node from passing as a page.
        if (pdf.find ("1 0 obj\n<< /Type /Catalog /Pages 2 0 R") == std::string::npos || pdf.find ("/Type /Page ") == std::string::npos)
            return "no catalog or no page";
        return std::nullopt;
    }
    catch (const std::exception& e) // an offset or count that is no number
    {
        return std::string ("unreadable: ") + e.what();
    }

    // Writes four upper-case hex digits per character, so "ペ" (U+30DA) becomes 30DA. A character
    // above U+FFFF would need a surrogate pair, which is not made here, so use it only for text
    // below that.
    std::string utf16Hex (const char* utf8)
    {
        std::string hex;
        const auto text = juce::String::fromUTF8 (utf8);
        for (auto c : text)
            hex += juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4).toUpperCase().toStdString();
        return hex;
    }
}

TEST (ReferenceGuides, BothLieWhereThePathHelperPointsAsReadablePdfFiles)
{
    for (const auto* language : { "en", "ja" })
    {
        SCOPED_TRACE (language);
        const auto path = AppUtils::GetReferenceGuidePath (language);
        ASSERT_TRUE (juce::File (juce::String::fromUTF8 (path.c_str())).existsAsFile()) << path;
        const auto pdf = contentOf (path);
        EXPECT_EQ (structureFault (pdf), std::nullopt);
    }

    const auto english = contentOf (AppUtils::GetReferenceGuidePath ("en"));
    EXPECT_NE (english.find ("/BaseFont /Helvetica "), std::string::npos);
    for (const auto* heading : { "(Connecting the pedal)", "(Patches and the Patch Pool)", "(The tuner)", "(All Initialize)" })
        EXPECT_NE (english.find (heading), std::string::npos) << heading;

    // Japanese text in the Japanese CID font, as UTF-16BE strings.
    const auto japanese = contentOf (AppUtils::GetReferenceGuidePath ("ja"));
    EXPECT_NE (japanese.find ("/BaseFont /HeiseiKakuGo-W5 "), std::string::npos);
    EXPECT_NE (japanese.find ("/Encoding /UniJIS-UCS2-H"), std::string::npos);
    EXPECT_NE (japanese.find ("<" + utf16Hex ("ペダルの接続") + ">"), std::string::npos) << "the first heading";
    EXPECT_NE (japanese.find ("<" + utf16Hex ("チューナー") + ">"), std::string::npos);
}

TEST (ReferenceGuides, AStructureFaultIsFound)
{
    const auto english = contentOf (AppUtils::GetReferenceGuidePath ("en"));
    ASSERT_EQ (structureFault (english), std::nullopt);

    auto shifted = english;
    // The written startxref value is now one too small, so the fault is already met there, before
    // an entry is read.
    shifted.insert (english.find ("2 0 obj"), " "); // every later object moves by one byte
    EXPECT_NE (structureFault (shifted), std::nullopt);
    // Header, table and trailer remain but the objects are gone, so the offsets no longer lead to
    // them.
    EXPECT_NE (structureFault ("%PDF-1.4\n" + english.substr (english.find ("xref\n"))), std::nullopt);
    // Without its first byte the file begins with "PDF-" and fails the header check.
    EXPECT_NE (structureFault (english.substr (1)), std::nullopt);
}
