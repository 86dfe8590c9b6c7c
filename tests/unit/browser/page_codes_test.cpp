// The numbers the page's JavaScript and the C++ side hand each other: each is named on both
// sides, and the JavaScript's names must hold what the C++ ones hold, or a dialog's answer or
// a full-screen mode would be read as another.
#include "runtime/base/display_flags.h"
#include "runtime/platform/platform_web.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string source_text(const std::string& path)
{
    std::ifstream file(std::string(RUNTIME_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PageCodes, TheJavaScriptNamesHoldTheCppValues)
{
    struct Case {
        const char* file;
        const char* name;  // the same in both languages
        long value;        // the C++ one
    };
    const Case cases[] = {
        {"runtime/platform/platform_web.js", "WEB_DIALOG_OK", platform::WEB_DIALOG_OK},
        {"runtime/platform/platform_web.js", "WEB_DIALOG_YES", platform::WEB_DIALOG_YES},
        {"runtime/platform/platform_web.js", "WEB_DIALOG_NO", platform::WEB_DIALOG_NO},
        {"runtime/browser/browser_page.js", "FULLSCREEN_WINDOWED", FULLSCREEN_WINDOWED},
        {"runtime/browser/browser_page.js", "FULLSCREEN_STRETCHED", FULLSCREEN_STRETCHED},
        {"runtime/browser/browser_page.js", "FULLSCREEN_SQUARE", FULLSCREEN_SQUARE},
    };
    for (const Case& c : cases) {
        const std::string text = source_text(c.file);
        ASSERT_FALSE(text.empty()) << c.file << " could not be read";
        const std::regex declaration("\\bconst " + std::string(c.name) + " = (-?[0-9]+);");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(text, match, declaration))
            << c.file << " declares no " << c.name;
        EXPECT_EQ(std::stol(match[1].str()), c.value) << c.name << " in " << c.file;
    }
}

}  // namespace
