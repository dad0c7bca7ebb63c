#pragma once

#include "cef_command_line.h"
#include "cefqtstring.h"

#include <QStringList>

/** A command line parsed from argv: "--name" and "--name=value" switches, the rest arguments. */
class CefCommandLineImpl final : public CefCommandLine {
public:
    explicit CefCommandLineImpl(const QStringList& argv) {
        if (argv.isEmpty())
            return;
        m_program = argv.first();
        bool switchesEnded = false;
        for (int i = 1; i < argv.size(); ++i) {
            const QString& a = argv[i];
            if (!switchesEnded && a == QLatin1String("--")) {
                switchesEnded = true;
            } else if (!switchesEnded && a.startsWith(QLatin1String("--")) && a.size() > 2) {
                const int eq = a.indexOf(QLatin1Char('='));
                m_switches.append({a.mid(2, eq < 0 ? -1 : eq - 2), eq < 0 ? QString() : a.mid(eq + 1)});
            } else {
                m_arguments.append(a);
            }
        }
    }

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return false; }
    CefString GetProgram() override { return m_program.toStdU16String(); }
    bool HasSwitches() override { return !m_switches.isEmpty(); }
    bool HasSwitch(const CefString& name) override { return find(name) >= 0; }
    CefString GetSwitchValue(const CefString& name) override {
        const int i = find(name);
        return i < 0 ? CefString() : CefString(m_switches[i].second.toStdU16String());
    }
    void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
    void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
        m_switches.append({cefqt::qstr(name), cefqt::qstr(value)});
    }
    bool HasArguments() override { return !m_arguments.isEmpty(); }
    void GetArguments(ArgumentList& arguments) override {
        for (const QString& a : m_arguments)
            arguments.push_back(a.toStdU16String());
    }
    void AppendArgument(const CefString& argument) override { m_arguments.append(cefqt::qstr(argument)); }

    /** The switches as "--name" or "--name=value" words. */
    QStringList switchWords() const {
        QStringList words;
        for (const auto& s : m_switches)
            words.append(s.second.isEmpty() ? QLatin1String("--") + s.first
                                            : QLatin1String("--") + s.first + QLatin1Char('=') + s.second);
        return words;
    }

private:
    int find(const CefString& name) const {
        const QString n = cefqt::qstr(name);
        for (int i = 0; i < m_switches.size(); ++i) {
            if (m_switches[i].first == n)
                return i;
        }
        return -1;
    }

    QString m_program;
    QList<QPair<QString, QString>> m_switches;
    QStringList m_arguments;
    IMPLEMENT_REFCOUNTING(CefCommandLineImpl);
};
