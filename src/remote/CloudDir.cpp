/*
 * Decides whether a folder text names an rclone remote. A leading ":" means an inline remote.
 * Otherwise the text is checked against one shared compiled pattern, a colon preceded by two to
 * ninety-nine word characters and followed by at least one more character. The pattern is compiled
 * on first use; each match gets its own match data.
 */
#include "remote/CloudDir.h"

#include "base/TextUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace {

struct TCodeDeleter
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;

// Compiled once; pcre2_match only reads the compiled pattern, so threads may share it.
const pcre2_code* RemotePattern()
{
    // If compilation fails, the pointer stays null and every match afterwards reports no remote.
    static const TCode code = [] {
        static const char pattern[] = "\\w{2,99}:.+";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return TCode(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                                   &error, &offset, nullptr));
    }();
    return code.get();
}

bool MatchesRemotePattern(const QString& text)
{
    const pcre2_code* code = RemotePattern();
    if (code == nullptr)
        return false;
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    const QByteArray subject = text.toUtf8();
    // The match is not anchored, so "gdrive:backup" matches and so does a text with such a part
    // further in. "/home/me" has no colon and does not match.
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                       PCRE2_SIZE(subject.size()), 0, 0, data.get(), nullptr) >= 0;
}

} // namespace

bool IsCloudDir(const QString& folder)
{
    return StartsText(folder, QStringLiteral(":")) || MatchesRemotePattern(folder);
}
