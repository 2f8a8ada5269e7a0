// A fresh temporary HOME and XDG_CONFIG_HOME for each test, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        Restore("HOME", saved_home_);
        Restore("XDG_CONFIG_HOME", saved_xdg_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    static unsigned ModeOf(const std::string& path)
    {
        struct stat st {};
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
