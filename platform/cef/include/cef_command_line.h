#pragma once

#include "cef_base.h"

#include <vector>

/** A process command line: program, "--name[=value]" switches and plain arguments. */
class CefCommandLine : public virtual CefBase {
public:
    using ArgumentList = std::vector<CefString>;

    virtual bool IsValid() = 0;
    virtual bool IsReadOnly() = 0;
    virtual CefString GetProgram() = 0;
    virtual bool HasSwitches() = 0;
    virtual bool HasSwitch(const CefString& name) = 0;
    virtual CefString GetSwitchValue(const CefString& name) = 0;
    virtual void AppendSwitch(const CefString& name) = 0;
    virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
    virtual bool HasArguments() = 0;
    virtual void GetArguments(ArgumentList& arguments) = 0;
    virtual void AppendArgument(const CefString& argument) = 0;
};
