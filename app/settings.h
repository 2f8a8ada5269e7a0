// The application's settings as held in memory. The settings file
// ("Profile.ini", section "Set") is read into these records and written
// from them; the conversion run and the post-processing read them only.
#pragma once

#include <string>

struct DocumentSettings {
    int page_size = 0;  // index into the page-size table; 0 keeps each page's size
    int encrypt = 0;    // flags count as set only when exactly 1
    int deny_copy = 0;
    int deny_print = 0;
    int deny_change = 0;
    int deny_add = 0;
    int level = 1;  // 0: 40-bit RC4, otherwise 128-bit
    std::string user_password;
    std::string owner_password;
    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string creator;
    std::string producer;
};

struct WatermarkSettings {
    int use = 0;
    std::string text = "watermark";
    int size = 16;
    int color = 255;  // red in the low byte, then green, then blue
    std::string image_path;
    int custom_size = 0;
    int image_width = 0;
    int image_height = 0;
    int position = 0;  // anchor index 0 to 8
    int rotation = 0;
    int offset_x = 0;
    int offset_y = 0;
    int background = 0;
};

// The settings members of the main window.
struct AppSettings {
    int output_mode = 1;  // 0 merge, 1 output folder, 2 beside the source
    std::string merged_output_path;
    std::string output_folder;  // ends with '/'
    int if_exists = 0;          // 0 overwrite, 1 new numbered name, 2 skip
    int pdfa = 0;
    DocumentSettings document;
    WatermarkSettings watermark;
    std::string page_size_arg;  // "-g" value; empty keeps the page size
    std::string settings_path;  // full path of Profile.ini
};
