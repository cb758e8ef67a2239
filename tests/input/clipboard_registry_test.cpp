// Input: the headless clipboard and the code page, and the registry: values
// across engine restarts, names, missing keys and values, the length
// limits, two programs writing at once, and damaged store files.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/input_fixture.hpp"
#include "platform/input/input.hpp"
#include "platform/input/input_internal.hpp"
#include "platform/input/registry.hpp"
#include "support/engine_fixture.hpp"

#include <orvel.hpp>

namespace orvel {
namespace {

//------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------
class HeadlessClipboard : public test::CoreTest {
protected:
    // The backend is chosen before CoreTest::SetUp starts the engine, so the engine comes up with
    // the headless clipboard.
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        test::CoreTest::SetUp();
    }
};

TEST_F(HeadlessClipboard, TextRoundTrip) {
    // The headless clipboard must hand back the exact bytes written, including CR LF and bytes
    // above 0x7F.
    EXPECT_EQ(WriteToClipboard("first line\r\nsecond \xE9\x80"), 1);
    EXPECT_EQ(GetClipboard(), "first line\r\nsecond \xE9\x80");
    // Writing nullptr still returns 1, and it empties the clipboard.
    EXPECT_EQ(WriteToClipboard(nullptr), 1);
    EXPECT_EQ(GetClipboard(), "");
}

TEST(CodePage, EngineTextAndUtf8) {
    const struct { const char* engine; const char* utf8; } cases[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},               // e acute
        {"\x80 5", "\xE2\x82\xAC 5"},             // euro sign
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"\xFF", "\xC3\xBF"},
    };
    // Each pair must convert both ways, so each mapping is shown to be reversible.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CodePageToUtf8(c.engine), c.utf8) << c.engine;
        EXPECT_EQ(platform::Utf8ToCodePage(c.utf8), c.engine) << c.utf8;
    }
    // What the code page cannot hold, and broken UTF-8, become '?'.
    EXPECT_EQ(platform::Utf8ToCodePage("\xE4\xB8\xAD!"), "?!");
    // A lead byte with nothing after it is one broken sequence and becomes a single '?'.
    EXPECT_EQ(platform::Utf8ToCodePage("a\xC3"), "a?");
    // A continuation byte with no lead byte before it is also replaced by one '?', and the byte
    // after it is kept.
    EXPECT_EQ(platform::Utf8ToCodePage("\xA9x"), "?x");
    EXPECT_EQ(platform::CodePageToUtf8("\x81"), "?") << "a byte the code page leaves unassigned";
}

//------------------------------------------------------------------------------
// Registry
//------------------------------------------------------------------------------
class Registry : public test::CoreTest {
protected:
    // XDG_CONFIG_HOME is pointed at the temporary folder before the engine starts, so the store is
    // created there. The earlier value is saved so TearDown can restore it, or unset the variable
    // if it was absent.
    void SetUp() override {
        ASSERT_TRUE(test::UseBackend("headless"));
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig_ = old != nullptr;
        if (old) oldConfig_ = old;
        setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        test::CoreTest::SetUp();
    }
    void TearDown() override {
        // The engine is stopped while the variable still names the temporary folder. The user's
        // own setting is restored only after that.
        test::CoreTest::TearDown();
        if (hadConfig_) setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

    std::string StorePath() const { return dir_.path() + "/orvel/local-machine.registry"; }
    std::string StoreText() const {
        // When the store does not exist the stream fails, and the text read is empty.
        std::ifstream in(StorePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteStore(const std::string& text) const {
        // The folder is made first, because the ofstream does not create folders. mkdir simply
        // fails when the folder already exists.
        mkdir((dir_.path() + "/orvel").c_str(), 0700);
        std::ofstream(StorePath(), std::ios::binary) << text;
    }
    // Files of the store's folder that were set aside.
    std::vector<std::string> SetAside() const {
        std::vector<std::string> names;
        // Every file whose name contains ".damaged-" counts, and each is returned as a full path.
        if (DIR* d = opendir((dir_.path() + "/orvel").c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).find(".damaged-") != std::string::npos)
                    names.push_back(dir_.path() + "/orvel/" + e->d_name);
            closedir(d);
        }
        return names;
    }

    test::TempDir dir_;
    bool hadConfig_ = false;
    std::string oldConfig_;
};

// Values are read back after the core is closed and started again, so they must come from the
// store file rather than from memory.
TEST_F(Registry, ValuesOutliveTheEngine) {
    WriteToRegistry("Software\\Orvel Games\\Racer", "Best Lap", 83125);
    WriteToRegistry("Software\\Orvel Games\\Racer", "Offset", -40);
    // A tab, a percent sign, CR LF and a byte above 0x7F must all survive the store file
    // unchanged.
    WriteStringToRegistry("Software\\Orvel Games\\Racer", "Driver", "Ann\tB%\r\n\xE9");
    // An empty name writes the key's own value. A nullptr name reads it back below.
    WriteStringToRegistry("Software\\Orvel Games", "", "the key's own value");
    test::CloseCoreOnly();
    test::StartCoreOnly();
    EXPECT_EQ(GetRegistry("Software\\Orvel Games\\Racer", "Best Lap"), 83125);
    EXPECT_EQ(GetRegistry("Software\\Orvel Games\\Racer", "Offset"), -40);
    EXPECT_EQ(GetRegistryString("Software\\Orvel Games\\Racer", "Driver"), "Ann\tB%\r\n\xE9");
    EXPECT_EQ(GetRegistryString("Software\\Orvel Games", nullptr), "the key's own value");
    // Names ignore case; empty path parts are ignored.
    EXPECT_EQ(GetRegistry("SOFTWARE\\orvel games\\\\racer\\", "best lap"), 83125);
    // The key and name are spelled differently from the first write. The stored value must change
    // in place rather than gain a second entry.
    WriteToRegistry("software\\ORVEL GAMES\\racer", "BEST LAP", 80000);
    EXPECT_EQ(GetRegistry("Software\\Orvel Games\\Racer", "Best Lap"), 80000) << "replaced, not added";
    EXPECT_EQ(StoreText().find("BEST LAP"), std::string::npos) << "the first spelling is kept";
    // Ordinary writes must never make the store look damaged.
    EXPECT_EQ(SetAside().size(), 0u);
}

// Each miss reads as 0 or as an empty string, both before any store exists and after.
TEST_F(Registry, MissingKeysAndValuesAndOtherTypesReadAsNothing) {
    EXPECT_EQ(GetRegistry("Software\\Nowhere", "Score"), 0) << "no store yet";
    WriteToRegistry("Software\\Here", "Score", 5);
    WriteStringToRegistry("Software\\Here", "Name", "five");
    EXPECT_EQ(GetRegistry("Software\\Nowhere", "Score"), 0);
    EXPECT_EQ(GetRegistryString("Software\\Nowhere", "Name"), "");
    EXPECT_EQ(GetRegistry("Software\\Here", "Lives"), 0);
    EXPECT_EQ(GetRegistry("Software", "Score"), 0) << "values belong to their own key only";
    EXPECT_EQ(GetRegistry("Software\\Here", "Name"), 0) << "a string is not a number";
    EXPECT_EQ(GetRegistryString("Software\\Here", "Score"), "") << "a number is not a string";
}

TEST_F(Registry, LengthLimits) {
    // "Software\\" is 9 characters, so 245 'k's make key254 exactly 254 characters.
    const std::string key254 = "Software\\" + std::string(254 - 9, 'k');
    const std::string key255 = key254 + "k";
    const std::string name254(254, 'n'), name255(255, 'n');

    WriteToRegistry(key254.c_str(), name254.c_str(), 7);
    EXPECT_EQ(GetRegistry(key254.c_str(), name254.c_str()), 7) << "254 characters are allowed";

    // The public commands report nothing, so platform::RegistryRead checks directly whether
    // anything reached the store.
    WriteToRegistry(key255.c_str(), "v", 8);
    WriteToRegistry("Software", name255.c_str(), 9);
    WriteStringToRegistry(key255.c_str(), "s", "text");
    platform::RegistryValue v;
    EXPECT_FALSE(platform::RegistryRead(key255, "v", v)) << "a 255-character path writes nothing";
    EXPECT_FALSE(platform::RegistryRead(key255, "s", v));
    EXPECT_FALSE(platform::RegistryRead("Software", name255, v)) << "nor does a 255-character name";
    // RegistryWrite is asserted to accept the 255-character name. Even so, the public read still
    // gives 0, so the limit is applied when reading too.
    v.type = platform::RegistryValue::Type::Number;
    v.number = 10;
    ASSERT_TRUE(platform::RegistryWrite("Software", name255, v));
    EXPECT_EQ(GetRegistry("Software", name255.c_str()), 0) << "and reads nothing";

    // A string is read only when it takes fewer than 255 bytes with its end.
    const std::string text253(253, 't'), text254(254, 't');
    // Both strings are stored. GetRegistryString needs room for the end byte: 253 + 1 = 254 is
    // under 255 and is read, while 254 + 1 = 255 is not.
    WriteStringToRegistry("Software", "253", text253.c_str());
    WriteStringToRegistry("Software", "254", text254.c_str());
    EXPECT_EQ(GetRegistryString("Software", "253"), text253);
    EXPECT_EQ(GetRegistryString("Software", "254"), "");
    ASSERT_TRUE(platform::RegistryRead("Software", "254", v));
    EXPECT_EQ(v.text, text254) << "the long string is kept all the same";
}

// Two peer processes write at the same time as this one. Afterwards every value from both must be
// present, along with the one written before they started.
TEST_F(Registry, TwoProgramsWritingAtOnceLoseNothing) {
    WriteToRegistry("Race", "before", 1);
    constexpr int kCount = 150;
    // The program named by ORVEL_REGISTRY_PEER runs with a tag and a count. The check below
    // expects each name made of the tag and n to hold n + 1.
    test::Peer a({ORVEL_REGISTRY_PEER, "a", std::to_string(kCount)});
    test::Peer b({ORVEL_REGISTRY_PEER, "b", std::to_string(kCount)});
    ASSERT_TRUE(a.Started() && b.Started());
    a.CloseInput();
    b.CloseInput();
    auto idle = [] {};
    // Each peer gets up to 60 seconds and must exit with 0. idle does nothing while waiting.
    EXPECT_EQ(a.Wait(60000, idle), 0);
    EXPECT_EQ(b.Wait(60000, idle), 0);
    int missing = 0;
    // Counts the values that are missing or hold the wrong number.
    for (const char* tag : {"a", "b"})
        for (int n = 0; n < kCount; ++n)
            if (GetRegistry("Race", (std::string(tag) + std::to_string(n)).c_str()) != n + 1) ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(GetRegistry("Race", "before"), 1);
    EXPECT_EQ(SetAside().size(), 0u);
}

// For each damaged text, the next write must move the file aside untouched, name its new place on
// stderr, and start a fresh store holding only the new value.
TEST_F(Registry, ADamagedStoreIsSetAsideNotOverwritten) {
    const struct { const char* what; std::string text; } damaged[] = {
        {"not a store", "\x89PNG\r\n\x1a\n binary bytes"},
        {"cut short before its end", "orvel-registry 1\nkey\tSoftware\nnumber\tA\t1\n"},
        {"a number out of range", "orvel-registry 1\nkey\tSoftware\nnumber\tA\t4294967296\nend\n"},
        {"a bad escape", "orvel-registry 1\nkey\tSoft%2\nend\n"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        // Files set aside by the previous case are removed, so exactly one file is found for this
        // one.
        for (const std::string& old : SetAside()) std::remove(old.c_str());
        WriteStore(d.text);
        testing::internal::CaptureStderr();
        // The write is what discovers the damage.
        WriteToRegistry("Software", "B", 2);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;
        const std::vector<std::string> aside = SetAside();
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream in(aside[0], std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), d.text) << "the damaged file is kept as it was";
        EXPECT_NE(said.find(aside[0]), std::string::npos) << "the message names where it went";
        EXPECT_EQ(GetRegistry("Software", "B"), 2);
        // A, from the damaged file, must not be carried over into the new store.
        EXPECT_EQ(GetRegistry("Software", "A"), 0);
    }

    // A reader finds the damage too, and nothing is read from it.
    for (const std::string& old : SetAside()) std::remove(old.c_str());
    // Only the "broken line" is malformed. Everything else is well formed, yet A still reads 0.
    WriteStore("orvel-registry 1\nkey\tSoftware\nnumber\tA\t1\nbroken line\nend\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetRegistry("Software", "A"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
    // A read sets the damaged file aside just as a write does.
    EXPECT_EQ(SetAside().size(), 1u);
}

}  // namespace
}  // namespace orvel
