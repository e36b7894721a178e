#pragma once

#include "link/SysExMessage.h"

#include <map>
#include <string>

// Reads the status code of a status reply from the pedal and turns it into a text. Made for one
// reply that matched the parser's template; the parser does not check that itself.
class RespondenceParser
{
public:
    RespondenceParser (const SysExMessage& reply, std::map<int, std::string> codeTexts);
    virtual ~RespondenceParser() = default;

    // The status byte at the reply's first placeholder. Throws the reader's error when the reply is
    // too short to hold it.
    virtual int getCode() const;
    virtual bool isOk() const;

    // The text of the code, or "Unknown response code!" for a code without text or a reply whose
    // code cannot be read. Never throws.
    std::string getMessage() const;

protected:
    const SysExMessage reply;

private:
    const std::map<int, std::string> codeTexts;
};

// The general status reply, 52 00 6E 00 <status>: one status byte.
class BasicRespondence : public RespondenceParser
{
public:
    explicit BasicRespondence (const SysExMessage& reply);
};

// The file-system status reply, 52 00 6E 60 03 and a signed 32-bit code in five 7-bit groups.
class FsRespondence : public RespondenceParser
{
public:
    explicit FsRespondence (const SysExMessage& reply);

    int getCode() const override;
};
