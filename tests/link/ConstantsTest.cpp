/*
 * Pins down constant tables, the building of server URLs and the check of server addresses, so
 * that an accidental change to one of them shows up.
 */
#include "link/Constants.h"

#include <gtest/gtest.h>

#include <numeric>

TEST (Constants, TablesHaveTheirSizes)
{
    EXPECT_EQ (acceptedPortNames, (std::vector<std::string> { "VORN R Series", "TMX-4" }));
    EXPECT_EQ (patchParamBitWidths.size(), 12u);
    // The sum catches a changed width that leaves the count alone, though not two swapped entries.
    EXPECT_EQ (std::accumulate (patchParamBitWidths.begin(), patchParamBitWidths.end(), 0), 86);
    EXPECT_EQ (bitWidthTable21.size(), 21u);
    EXPECT_EQ (std::accumulate (bitWidthTable21.begin(), bitWidthTable21.end(), 0), 189);
}

TEST (Constants, ServerUrlsEndWithASlash)
{
    // The address ends in a slash here and the default one does not, yet both must give a single
    // slash before "archive".
    const auto urls = ServerUrls::forAddress ("http://127.0.0.1:8080/");
    EXPECT_EQ (urls.archiveBaseUrl, "http://127.0.0.1:8080/archive/KFXM/");
    EXPECT_EQ (urls.effectFolderUrl, "http://127.0.0.1:8080/archive/KFXM/KFXF3/");
    EXPECT_EQ (urls.emulationFolderUrl, "http://127.0.0.1:8080/archive/KFXM/TMX/");
    EXPECT_EQ (ServerUrls::forAddress (ServerConstants::defaultServerAddress).archiveBaseUrl,
               ServerConstants::defaultServerAddress + "/archive/KFXM/");
}

TEST (Constants, OnlyHttpAddressesWithAHostAreAccepted)
{
    for (const auto* good : { "http://download.vorn-audio.example", "HTTPS://host:8443", "http://127.0.0.1:1234/base" })
        EXPECT_TRUE (isHttpAddress (good)) << good;
    // Covers other schemes, a missing host, a space in the host and a missing scheme.
    for (const auto* bad : { "", "file:///etc/passwd", "ftp://host", "http://", "http:///path", "http://ho st", "host" })
        EXPECT_FALSE (isHttpAddress (bad)) << bad;
}
