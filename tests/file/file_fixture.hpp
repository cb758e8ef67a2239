// Files tests: the core started, a fresh folder made current for each test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_fixture.hpp"

#include <orvel/core.hpp>
#include <orvel/file.hpp>

namespace orvel::test {

// Every test runs with a fresh temporary folder as the process's current folder, so the relative
// names the tests use land there; the previous folder is put back in TearDown.
class FileTest : public CoreTest {
protected:
    void SetUp() override {
        // The base setup runs first, so the core is already started before any file call.
        CoreTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        ClearRuntimeError();
    }
    void TearDown() override {
        // Numbers 1 to 64 are the valid file numbers, so this closes whatever a test left open and
        // the next test starts with every number free.
        for (int n = 1; n <= 64; ++n)
            if (FileOpen(n)) CloseFile(n);
        // Restored before the base teardown, because the current folder is shared by the whole
        // process and later tests expect it back.
        std::filesystem::current_path(previous_);
        CoreTest::TearDown();
    }

    static void WriteAll(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the code under test reads the file; binary mode keeps the bytes untranslated.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Least significant byte first: Le32(6) is 06 00 00 00 and Le32(0x7FFFFFFF) is FF FF FF 7F.
    static std::string Le32(uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    }

    // The folder that SetUp makes current.
    TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace orvel::test
