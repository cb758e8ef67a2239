// Test support: start and close the engine around a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvel::test {

// Builds the core record, the library table and the error record only: no
// window and no device. For libraries that draw nothing (maths, memory
// blocks, files, FTP ...). Constructs every built library that needs no
// display.
void StartCoreOnly();
void CloseCoreOnly();

// Starts the whole engine headless (window, device, every library), as the
// program entry point does, and closes it again.
void StartEngine();
void CloseEngine();

// A fixture for tests that need only the core.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { StartCoreOnly(); }
    void TearDown() override { CloseCoreOnly(); }
};

// A fixture for tests that need the whole engine, headless.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { StartEngine(); }
    void TearDown() override { CloseEngine(); }
};

// The runtime error number one call left (0: none); the record is cleared
// before the call and again after it.
uint32_t ErrorOf(const std::function<void()>& call);

// A folder made for one test and removed with it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

}  // namespace orvel::test
