#pragma once

#include "models/Errors.h"
#include "screens/Screen.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

// The one request a list screen shows. Every reload replaces it; the answer of a request
// that has been replaced is dropped, so the last one started is the one shown.
template<typename T>
class ListRequest {
public:
    // Starts a request; its number identifies its answer.
    int begin()
    {
        m_running = true;
        return ++m_number;
    }
    bool isCurrent(int number) const { return number == m_number; }
    // Waits for the call of request `number` and keeps its answer or its failure's text.
    // False when the answer is dropped: the screen has gone, or a newer request started.
    QCoro::Task<bool> run(int number, QCoro::Task<T> call, ScreenGuard guard)
    {
        std::optional<T> value;
        QString failure;
        try {
            value = co_await std::move(call);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (guard.gone() || !isCurrent(number))
            co_return false;
        finish(std::move(value), failure);
        co_return true;
    }

    // The answer (or the failure's text) of the current request.
    void finish(std::optional<T> value, QString error)
    {
        m_running = false;
        m_value = std::move(value);
        m_error = std::move(error);
    }

    bool running() const { return m_running; }
    bool failed() const { return !m_running && !m_value; }
    // The last answer delivered, kept while a reload runs; empty after a failure.
    const T &value() const { return m_value ? *m_value : m_empty; }
    bool hasValue() const { return m_value.has_value(); }
    const QString &error() const { return m_error; }

private:
    int m_number = 0;
    bool m_running = false;
    std::optional<T> m_value;
    QString m_error;
    T m_empty{};
};
