// Feeds arbitrary request texts to the bridge's parser and to the script builders that
// consume its results; any crash, sanitizer report or broken invariant is a finding.
#include "dkquery.h"
#include "dkscript.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

using DkCef::DkQuery;
using DkCef::DkScript;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString request =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DkQuery query = DkQuery::parse(request);
    const QString summary = query.logSummary();
    if (summary.contains(u'\n') || summary.contains(u'\r'))
        std::abort();

    const QString callback = query.object().value(QLatin1String("callback")).toString();
    const QString js = DkScript::callbackCall(callback, request, size % 2 == 0);
    if (!js.isEmpty() && !DkScript::isCallbackName(callback))
        std::abort();
    // An answer's argument can never end its string literal early.
    if (!js.isEmpty() && size % 2 == 1) {
        const QString inner = js.mid(callback.size() + 2, js.size() - callback.size() - 4);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner[i] == u'\\') {
                ++i;
                continue;
            }
            if (inner[i] == u'\'' || inner[i] == u'\n' || inner[i] == u'\r')
                std::abort();
        }
    }
    (void)DkScript::logSummary(js);
    return 0;
}
