// Points the stand-in registry at a file of the test's own, in a fresh folder,
// and afterwards removes it and puts back the registry the test found, so
// that the order of the tests never decides which registry a test sees.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform_test {

class RegistryScratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "complat-registry-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        ASSERT_NE(made, nullptr);
        folder_ = made;
        file_ = folder_ + "/sub/registry.txt";  // the run time makes the missing folder
        const char* previous = std::getenv("COMOBJS_REGISTRY");
        hadPrevious_ = previous != nullptr;
        previous_ = previous ? previous : "";
        setenv("COMOBJS_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override {
        if (hadPrevious_)
            setenv("COMOBJS_REGISTRY", previous_.c_str(), 1);
        else
            unsetenv("COMOBJS_REGISTRY");
        std::string command = "rm -rf '" + folder_ + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder_;
    }

    std::string FileText() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the file as another process would: a new file renamed over it.
    void ReplaceFile(const std::string& text) const {
        mkdir((folder_ + "/sub").c_str(), 0755);
        std::string temp = file_ + ".other";
        {
            std::ofstream out(temp, std::ios::binary);
            out << text;
        }
        ASSERT_EQ(rename(temp.c_str(), file_.c_str()), 0);
    }

    std::string folder_;
    std::string file_;

private:
    bool hadPrevious_ = false;
    std::string previous_;
};

}  // namespace platform_test
