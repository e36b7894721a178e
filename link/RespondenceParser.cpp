/*
 * Turns the status code of a captured reply into a text by looking it up in the table given at
 * construction. The base class reads the code as one byte, and the file-system variant overrides
 * that with a signed 32-bit read. Both isOk and getMessage go through the virtual getCode, so they
 * follow whichever read applies. Each parser holds its own copy of the reply, so reusing the
 * caller's message object doesn't change the result.
 */
#include "link/RespondenceParser.h"

#include <exception>
#include <utility>

namespace
{
    const char* const unknownCodeText = "Unknown response code!";

    std::map<int, std::string> basicCodeTexts()
    {
        return {
            { 0, "Correctly processed" },
            { 1, "Error: Erasing flash -- defect of flash (not mounted, etc.)" },
            { 2, "Error: Erasing flash -- incorrectly erased (values other than 0xFFFF were found)" },
            { 3, "Error: Writing flash -- defect of flash (not mounted, etc.)" },
            { 4, "Error: Writing flash -- memory incorrectly erased" },
            { 5, "Error: Timeout" },
            { 6, "Error: Illegal flash memory address" },
            { 7, "Error: Illegal data size" },
            { 8, "Error: CRC32 isn't correct" },
            { 9, "Error: Communications error" },
            { 16, "Error: Illegal patch number" },
            { 17, "Error: Impossible to upgrade" },
            { 18, "Error: EfxErase invalid data" },
        };
    }

    std::map<int, std::string> fsCodeTexts()
    {
        return {
            { 0, "Correctly processed" },
            { -1, "Error: Status" },
            { -2, "Error: Parameter" },
            { -3, "Error: Disk access" },
            { -4, "Error: Not enough disk space" },
            { -5, "Error: Invalid format" },
            { -6, "Error: File not found" },
            { -7, "Error: Already" },
            { -8, "Error: End of file" },
            { -100, "Error: CRC" },
            { -101, "Error: Too large size" },
        };
    }
}

RespondenceParser::RespondenceParser (const SysExMessage& replyToParse, std::map<int, std::string> texts)
    : reply (replyToParse), codeTexts (std::move (texts))
{
}

int RespondenceParser::getCode() const
{
    // Without any placeholder the position is 0, and the first body byte is taken as the code.
    return reply.getByte (reply.getPlaceholderPos (0));
}

bool RespondenceParser::isOk() const
{
    // Lets the exception for a too short reply through, unlike getMessage.
    return getCode() == 0;
}

std::string RespondenceParser::getMessage() const
{
    try
    {
        const auto found = codeTexts.find (getCode());
        if (found != codeTexts.end())
            return found->second;
    }
    catch (const std::exception&)
    {
        // a reply too short for its code reads as an unknown code
    }

    return unknownCodeText;
}

BasicRespondence::BasicRespondence (const SysExMessage& replyToParse)
    : RespondenceParser (replyToParse, basicCodeTexts())
{
}

FsRespondence::FsRespondence (const SysExMessage& replyToParse)
    : RespondenceParser (replyToParse, fsCodeTexts())
{
}

int FsRespondence::getCode() const
{
    auto pos = reply.getPlaceholderPos (0);
    // The cast brings negative codes back from the unsigned pattern: 7F 7F 7F 7F 0F reads as
    // 0xFFFFFFFF and becomes -1.
    return static_cast<int> (static_cast<int32_t> (reply.readUINT32_L7 (pos)));
}
