// TFailure: where the particle code reports what goes wrong while programs run.
// One global object; every line goes to the engine log.
#pragma once

class TFailure
{
public:
    virtual ~TFailure() = default;
    // Logs "<file>(<line>): <message>".
    virtual void Error(const char* message, int line, const char* file);
    // Logs the text as it stands.
    virtual void Message(const char* text);
};

TFailure& GetFailure();
