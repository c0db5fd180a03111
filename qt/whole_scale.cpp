/*
 * Rewrites the scale factors in the process environment to whole numbers. KeepScaleWhole hands
 * each variable to RewriteVariable with the function that rounds its format, and the list form
 * splits its entries and applies the single-factor rule to each.
 */
#include "qt/whole_scale.h"

#include <cmath>
#include <cstdlib>

#include <QGuiApplication>

namespace quarvel {
namespace {

void RewriteVariable(const char* name, std::string (*rewrite)(const std::string&)) {
    // An unset or empty variable stays as it is, so the rewrite never adds one to the environment.
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
        ::setenv(name, rewrite(value).c_str(), 1);
    }
}

} // namespace

std::string WholeScaleFactor(const std::string& factor) {
    const char* begin = factor.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // The whole string must be a finite number: "1.5x", "inf" and an empty entry come back
    // unchanged.
    if (end == begin || *end != '\0' || !std::isfinite(value)) {
        return factor; // the toolkit ignores it with a warning of its own
    }
    const long whole = std::lround(value);
    return std::to_string(whole < 1 ? 1 : whole);
}

std::string WholeScreenScaleFactors(const std::string& factors) {
    std::string result;
    std::size_t begin = 0;
    while (begin <= factors.size()) {
        std::size_t end = factors.find(';', begin);
        if (end == std::string::npos) {
            end = factors.size();
        }
        const std::string entry = factors.substr(begin, end - begin);
        const std::size_t equals = entry.find('=');
        // Without a name the value starts at 0; in "HDMI-1=1.5" it starts at 7, so "HDMI-1=" is
        // copied and only "1.5" becomes "2".
        const std::size_t valueAt = equals == std::string::npos ? 0 : equals + 1;
        result += entry.substr(0, valueAt) + WholeScaleFactor(entry.substr(valueAt));
        if (end < factors.size()) {
            result += ';';
        }
        begin = end + 1;
    }
    return result;
}

void KeepScaleWhole() {
    RewriteVariable("QT_SCALE_FACTOR", WholeScaleFactor);
    RewriteVariable("QT_SCREEN_SCALE_FACTORS", WholeScreenScaleFactors);
    // The toolkit takes a policy from its environment over the one asked for here.
    RewriteVariable("QT_SCALE_FACTOR_ROUNDING_POLICY",
                    [](const std::string&) { return std::string("Round"); });
    // Covers the case where the policy variable is unset, which RewriteVariable leaves unset.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

} // namespace quarvel
