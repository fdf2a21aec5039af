#pragma once

#include "Export.h"
#include "models/Errors.h"
#include "screens/LoadStatus.h"
#include "screens/Screen.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

// What does not depend on the answer's type: the request's state and its notifications.
class PLOCKTORN_EXPORT ListRequestBase : public QObject {
    Q_OBJECT
public:
    // Whether a failure forgets the last answer or keeps it for the screen to show.
    enum class OnFailure { Forget, Keep };

    // A request is under way, quiet or not.
    bool running() const { return m_running; }
    // A request is under way that the screen shows as loading.
    bool loading() const { return m_running && !m_quiet; }
    // The last request delivered a failure.
    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }
    // Loading while a shown request runs, Failed after a failure, else Empty or Ready.
    LoadStatus::Value status(bool empty) const
    {
        if (loading())
            return LoadStatus::Loading;
        if (m_failed)
            return LoadStatus::Failed;
        return empty ? LoadStatus::Empty : LoadStatus::Ready;
    }
    // Completes when the request under way has delivered (at once when none runs).
    QCoro::Task<> loaded()
    {
        if (m_running)
            co_await qCoro(this, &ListRequestBase::finished);
    }

Q_SIGNALS:
    // A request has started (the last started is the one shown).
    void started();
    // The request under way has ended: its answer or failure is stored, or, when the
    // screen has closed meanwhile, dropped.
    void finished();

protected:
    int begin(bool quiet)
    {
        m_running = true;
        m_quiet = quiet;
        Q_EMIT started();
        return ++m_number;
    }
    bool isCurrent(int number) const { return number == m_number; }
    // Drops every request under way.
    void drop()
    {
        ++m_number;
        m_running = false;
    }
    // The screen closed: the answer is dropped, and whoever waits goes on.
    void abandon()
    {
        m_running = false;
        Q_EMIT finished();
    }
    void settle(QString error, bool failed)
    {
        m_running = false;
        m_failed = failed;
        m_error = std::move(error);
        Q_EMIT finished();
    }

private:
    int m_number = 0;
    bool m_running = false;
    bool m_quiet = false;
    bool m_failed = false;
    QString m_error;
};

// The one request a loading screen shows. Every load replaces it; the answer of a request
// that has been replaced, or that arrives for a closed screen, is dropped, so the last one
// started is the one shown. The screen wires `started` and `finished` once.
template<typename T>
class ListRequest : public ListRequestBase {
public:
    explicit ListRequest(OnFailure onFailure = OnFailure::Forget) : m_onFailure(onFailure) {}

    // Replaces the request by `call` and returns without waiting. A quiet request leaves
    // the status as it was until its answer arrives.
    void load(Screen &screen, QCoro::Task<T> call, bool quiet = false)
    {
        const int number = begin(quiet);
        screen.launch(run(number, std::move(call), ScreenGuard(&screen)));
    }
    // An answer that arrived another way (a change's reply): it is shown, and a request
    // under way is dropped so that it cannot bring back an older answer.
    void replace(T value)
    {
        drop();
        m_value = std::move(value);
        settle(QString(), false);
    }
    // A change's answer that replaces a part of the held answer (or of an empty one):
    // `edit` writes it in, and a request under way is dropped as by `replace`.
    template<typename Edit>
    void amend(Edit &&edit)
    {
        T value = m_value.value_or(T{});
        std::forward<Edit>(edit)(value);
        replace(std::move(value));
    }

    // The last answer delivered, kept while a reload runs; empty after a failure unless
    // the request keeps it.
    const T &value() const { return m_value ? *m_value : m_empty; }
    bool hasValue() const { return m_value.has_value(); }

private:
    QCoro::Task<> run(int number, QCoro::Task<T> call, ScreenGuard guard)
    {
        QPointer<ListRequestBase> self(this);
        std::optional<T> value;
        QString failure;
        try {
            value = co_await std::move(call);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // The screen, and this request with it, may have been freed meanwhile.
        if (!self || !isCurrent(number))
            co_return;
        if (guard.gone()) {
            abandon();
            co_return;
        }
        if (value)
            m_value = std::move(value);
        else if (m_onFailure == OnFailure::Forget)
            m_value.reset();
        settle(failure, !value);
    }

    OnFailure m_onFailure;
    std::optional<T> m_value;
    T m_empty{};
};
