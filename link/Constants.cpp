/*
 * Turns a server address into the base URLs used for downloads and tests whether a text is an http
 * or https address with a host. The two functions are independent: forAddress does not validate
 * what it is given.
 */
#include "link/Constants.h"

#include <algorithm>
#include <cctype>

ServerUrls ServerUrls::forAddress (const std::string& serverAddress)
{
    auto address = serverAddress;
    while (! address.empty() && address.back() == '/')
        address.pop_back();

    ServerUrls urls;
    urls.archiveBaseUrl = address + ServerConstants::archivePath;
    urls.effectFolderUrl = urls.archiveBaseUrl + ServerConstants::effectFolder;
    urls.emulationFolderUrl = urls.archiveBaseUrl + ServerConstants::emulationFolder;
    return urls;
}

bool isHttpAddress (const std::string& address)
{
    const auto hasScheme = [&address] (const std::string& scheme)
    {
        if (address.size() < scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower (static_cast<unsigned char> (address[i])) != scheme[i])
                return false;
        return true;
    };

    const size_t hostStart = hasScheme ("http://") ? 7 : hasScheme ("https://") ? 8 : 0;
    if (hostStart == 0)
        return false;

    const auto hostEnd = std::min (address.find ('/', hostStart), address.size());
    if (hostEnd == hostStart)
        return false;
    for (size_t i = hostStart; i < hostEnd; ++i)
    {
        const auto c = static_cast<unsigned char> (address[i]);
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    return true;
}
