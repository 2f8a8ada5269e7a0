// A fresh temporary HOME and XDG_CONFIG_HOME for each test, removed after it.
// Window tests call UseOneRootForProcess() before the toolkit starts: the
// toolkit's own threads read the environment (its input method loads the
// compose tables in the background), and setenv() while they run can crash
// them. There the variables are set once and each test gets the same
// folders emptied instead.
#pragma once

#include <gtest/gtest.h>
#include "tests/test_util.h"
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class TempHomeTest : public ::testing::Test {
public:
    static void UseOneRootForProcess()
    {
        if (!OneRoot().empty())
            return;
        std::string tmpl = (std::filesystem::temp_directory_path() / "qm-settings-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        OneRoot() = tmpl + "/";
        ::setenv("HOME", (OneRoot() + "home/").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (OneRoot() + "config/").c_str(), 1);
    }

protected:
    void SetUp() override
    {
        if (!OneRoot().empty()) {
            root_ = OneRoot();
            home_ = root_ + "home/";
            config_ = root_ + "config/";
            EmptyFolder(root_);
            std::filesystem::create_directories(home_);
            std::filesystem::create_directories(config_);
            return;
        }
        std::string tmpl = (std::filesystem::temp_directory_path() / "qm-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl + "/";
        home_ = root_ + "home/";
        config_ = root_ + "config/";
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(config_);
        Save("HOME", saved_home_);
        Save("XDG_CONFIG_HOME", saved_xdg_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }

    void TearDown() override
    {
        if (!OneRoot().empty()) {
            EmptyFolder(root_);
            return;
        }
        Restore("HOME", saved_home_);
        Restore("XDG_CONFIG_HOME", saved_xdg_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::string ReadFile(const std::string& path)
    {
        return qm_test_util::ReadWholeFile(path);
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        qm_test_util::WriteWholeFile(path, text);
    }

    static unsigned ModeOf(const std::string& path)
    {
        struct stat st { };
        if (::stat(path.c_str(), &st) != 0)
            return 0xFFFF;
        return st.st_mode & 07777;
    }

    // Names in `folder` other than the ones given.
    static int CountEntries(const std::string& folder)
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }

    std::string root_;    // scratch folder, with '/'
    std::string home_;    // $HOME, with '/'
    std::string config_;  // $XDG_CONFIG_HOME, with '/'

private:
    // The folder shared by every test of the process; removed at its end.
    struct Root {
        std::string path;
        ~Root()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static std::string& OneRoot()
    {
        static Root root;
        return root.path;
    }

    static void EmptyFolder(const std::string& folder)
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            std::filesystem::remove_all(e.path(), ec);
    }

    static void Save(const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_xdg_;
};

// TempHomeTest with its own XDG_RUNTIME_DIR (runtime_), where the
// single-instance lock lives.
class TempRuntimeHomeTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            saved_runtime_ = runtime;
        runtime_ = root_ + "run/";
        std::filesystem::create_directories(runtime_);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_runtime_)
            ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        TempHomeTest::TearDown();
    }

    std::string runtime_;
    std::optional<std::string> saved_runtime_;
};
