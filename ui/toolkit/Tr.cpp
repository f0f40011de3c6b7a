/*
 * Translates the program's own texts through the current application's table under the empty
 * context, then fills "%s" placeholders in the translated format.
 */
#include "ui/toolkit/Tr.h"

#include "ui/toolkit/UiApp.h"

namespace vy {

std::string Tr(const std::string& text)
{
    CUiApp* app = CUiApp::Current();
    return app ? app->Translate(std::string(), text) : text;
}

std::string TrFormat(const std::string& format, std::initializer_list<std::string> args)
{
    const std::string translated = Tr(format);
    std::string result;
    auto next = args.begin();
    for (size_t i = 0; i < translated.size(); ++i) {
        // Only "%%" and "%s" are special; any other '%' pair and a trailing '%' are copied.
        // Missing arguments add nothing: "a%sb%s" with {"X"} gives "aXb", and extra arguments are
        // ignored.
        if (translated[i] == '%' && i + 1 < translated.size()) {
            if (translated[i + 1] == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (translated[i + 1] == 's') {
                if (next != args.end())
                    result += *next++;
                ++i;
                continue;
            }
        }
        result += translated[i];
    }
    return result;
}

} // namespace vy
