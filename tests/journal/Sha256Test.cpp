#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "journal/Journal.h"
#include "journal/Sha256.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// The examples of FIPS 180-4 (NIST's SHA-256 example values), and lengths on both sides of the
// padding's 56-byte boundary.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
         "klmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& known : cases) {
        EXPECT_EQ(Sha256Hex(known.message), known.digest) << known.message.size() << " bytes";
    }
}

TEST(Sha256, MillionBytesFedInUnevenPieces) {
    Sha256 hash;
    const std::string piece(997, 'a');
    std::size_t fed = 0;
    for (; fed + piece.size() <= 1000000; fed += piece.size()) hash.Update(piece);
    hash.Update(std::string(1000000 - fed, 'a'));
    EXPECT_EQ(DigestHex(hash.Finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, DriverLibraryIsNamedByTheDigestOfItsFile) {
    TempFolder folder;
    WriteBytes(folder / "libdriver.so", "abc");
    const JournalDriver driver = DescribeDriver(folder / "libdriver.so", folder / "b.json");
    EXPECT_FALSE(driver.simulator);
    EXPECT_EQ(driver.path, (folder / "libdriver.so").string());
    EXPECT_EQ(driver.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    EXPECT_THROW(DescribeDriver(folder / "missing.so", folder / "b.json"), JournalError);

    const JournalDriver simulator = DescribeDriver(std::nullopt, folder / "b.json");
    EXPECT_TRUE(simulator.simulator);
    EXPECT_EQ(simulator.path, (folder / "b.json").string());
    EXPECT_TRUE(simulator.sha256.empty());
}

}  // namespace
}  // namespace telk
