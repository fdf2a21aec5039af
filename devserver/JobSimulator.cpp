/*
 * Moves rows of the jobs table from queued to running to done or failed, driven by a timer. queue
 * only inserts or flags a row; each tick then runs step in a transaction, and step either hands a
 * running job that has lasted long enough to finish or starts the oldest queued one. Progress is
 * worked out from the rows' status and time stamps, with no copy of it in the object. A find's own
 * status follows quick checks of the whole find, while deep jobs and jobs for a candidate leave it
 * alone.
 */
#include "JobSimulator.h"

#include "Ai.h"
#include "Analysis.h"
#include "Finds.h"
#include "Json.h"
#include "Store.h"

namespace plocktorn::devserver {

namespace {

// Milliseconds before scaling. At scale 1 a quick job takes at least 800 + 1500 = 2300 ms and a
// deep one 3800 ms, plus the wait for the tick that notices each limit has passed.
constexpr int kTickMs = 150;
constexpr int kQueuedMs = 800;
constexpr int kQuickRunMs = 1500;
constexpr int kDeepRunMs = 3000;

// An empty or unreadable stamp gives 0, because msecsTo returns 0 for an invalid time; such a job
// looks as if it had just begun.
qint64 msSince(const QVariant &iso)
{
    return QDateTime::fromString(iso.toString(), Qt::ISODateWithMs).msecsTo(QDateTime::currentDateTimeUtc());
}

} // namespace

JobSimulator::JobSimulator(Store &store, double timeScale, QObject *parent)
    : QObject(parent), m_store(store), m_timeScale(timeScale)
{
    // The floor of 10 ms keeps very small scales from making the timer spin: 0.1 gives 15 ms, but
    // 0.01 would give 2 ms and is raised to 10.
    m_timer.setInterval(int(qMax<qint64>(10, scaled(kTickMs))));
    connect(&m_timer, &QTimer::timeout, this, &JobSimulator::tick);
    m_timer.start();
}

// The row must carry public_id from finds as well as the job's own columns, as the join in latest
// provides; without it the member is an empty string.
QJsonObject JobSimulator::jobJson(const QVariantMap &row)
{
    // SQL NULL becomes JSON null rather than an empty string, so a job that hasn't started shows
    // started_at as null.
    auto text = [&](const char *key) {
        return row.value(key).isNull() ? QJsonValue() : QJsonValue(row.value(key).toString());
    };
    QJsonObject job{{"id", row.value("id").toLongLong()},
                    {"find_id", row.value("find_id").toLongLong()},
                    {"public_id", row.value("public_id").toString()},
                    {"kind", row.value("kind").toString()},
                    {"status", row.value("status").toString()},
                    {"rerun_requested", row.value("rerun_requested").toBool()},
                    {"error", text("error")},
                    {"created_at", text("created_at")},
                    {"started_at", text("started_at")},
                    {"finished_at", text("finished_at")}};
    job.insert("candidate_id",
               row.value("candidate_id").isNull() ? QJsonValue() : QJsonValue(row.value("candidate_id").toLongLong()));
    return job;
}

// The highest id counts as the newest. The inner join means that a job whose find row is gone
// isn't found, and the answer is then an empty object.
QJsonObject JobSimulator::latest(qint64 findId, const QString &kind)
{
    const auto row
        = m_store.one(QStringLiteral("SELECT jobs.*, finds.public_id FROM jobs JOIN finds ON finds.id = jobs.find_id"
                                     " WHERE jobs.find_id = ? AND jobs.kind = ? ORDER BY jobs.id DESC LIMIT 1"),
                      {findId, kind});
    return row ? jobJson(*row) : QJsonObject();
}

QJsonObject JobSimulator::queue(qint64 findId, const QString &kind, const User &user, qint64 candidateId)
{
    // COALESCE makes the NULL of a whole-find job equal to the default candidateId 0, so a job for
    // one candidate doesn't block a job for another or for the find itself.
    const auto active = m_store.one(
        QStringLiteral("SELECT * FROM jobs WHERE find_id = ? AND kind = ? AND status IN ('queued', 'running')"
                       " AND COALESCE(candidate_id, 0) = ? ORDER BY id DESC LIMIT 1"),
        {findId, kind, candidateId});
    if (active) {
        // A job still queued reads the find when it finishes, so it needs no flag. Only a running
        // quick job is flagged, and finish then queues a follow-up.
        if (active->value("status").toString() == QLatin1String("running") && kind == QLatin1String("quick"))
            m_store.exec(QStringLiteral("UPDATE jobs SET rerun_requested = 1 WHERE id = ?"), {active->value("id")});
        return latest(findId, kind);
    }
    // A candidateId of 0 is stored as NULL, which step relies on to recognise a whole-find job.
    // created_at also starts the queue delay.
    m_store.exec(QStringLiteral("INSERT INTO jobs (find_id, kind, status, candidate_id, requested_by, created_at) "
                                "VALUES (?, ?, 'queued', ?, ?, ?)"),
                 {findId, kind, candidateId > 0 ? QVariant(candidateId) : QVariant(QMetaType::fromType<qint64>()),
                  user.id, nowIso()});
    if (kind == QLatin1String("quick") && candidateId == 0)
        m_store.exec(QStringLiteral("UPDATE finds SET status = 'queued' WHERE id = ?"), {findId});
    return latest(findId, kind);
}

qint64 JobSimulator::scaled(int ms) const
{
    return qRound64(ms * m_timeScale);
}

int JobSimulator::pendingCount()
{
    return m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE status = 'queued'")).toInt();
}

int JobSimulator::runningCount()
{
    return m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE status = 'running'")).toInt();
}

void JobSimulator::tick()
{
    // A step that fails (the database busy) is undone whole and tried again on a later tick.
    try {
        Store::Transaction transaction(m_store);
        step();
        transaction.commit();
    } catch (const StoreError &) {
    }
}

// Makes at most one move per tick. Returning while a job is running is what keeps jobs to one at a
// time, and a job that finishes leaves the next one to a later tick.
void JobSimulator::step()
{
    const auto running = m_store.one(QStringLiteral("SELECT * FROM jobs WHERE status = 'running' ORDER BY id LIMIT 1"));
    if (running) {
        // Any kind other than deep gets the quick duration.
        const int duration = running->value("kind").toString() == QLatin1String("deep") ? kDeepRunMs : kQuickRunMs;
        if (msSince(running->value("started_at")) >= scaled(duration))
            finish(*running);
        return;
    }
    const auto next = m_store.one(QStringLiteral("SELECT * FROM jobs WHERE status = 'queued' ORDER BY id LIMIT 1"));
    // Only the oldest queued job is looked at; later ones wait behind it even if their own delay
    // has passed.
    if (!next || msSince(next->value("created_at")) < scaled(kQueuedMs))
        return;
    m_store.exec(QStringLiteral("UPDATE jobs SET status = 'running', started_at = ? WHERE id = ?"),
                 {nowIso(), next->value("id")});
    if (next->value("kind").toString() == QLatin1String("quick") && next->value("candidate_id").isNull())
        m_store.exec(QStringLiteral("UPDATE finds SET status = 'analyzing' WHERE id = ?"), {next->value("find_id")});
}

// Called by step inside the transaction that tick has open, with the job row as read in that same
// step. The outcome is decided first, and then the result and the job's final status are written.
void JobSimulator::finish(const QVariantMap &job)
{
    const qint64 jobId = job.value("id").toLongLong();
    const qint64 findId = job.value("find_id").toLongLong();
    const QString kind = job.value("kind").toString();
    // NULL reads as 0, so 0 means the whole find from here on.
    const qint64 candidateId = job.value("candidate_id").toLongLong();
    const auto row = findRow(m_store, findId);
    // With no find row there is nothing to analyse or update, so only the job is marked failed.
    if (!row) {
        m_store.exec(QStringLiteral("UPDATE jobs SET status = 'failed', error = ?, finished_at = ? WHERE id = ?"),
                     {QStringLiteral("Fyndet finns inte längre"), nowIso(), jobId});
        return;
    }
    QJsonObject find = findJson(*row);
    const bool hasImages
        = m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM images WHERE find_id = ?"), {findId}).toInt() > 0;
    QString error;
    // Missing images take precedence; simulatedFailure is asked only when there is something to
    // analyse.
    if (!hasImages)
        error = QStringLiteral("Fyndet har inga bilder att analysera");
    else if (simulatedFailure(find))
        error = QStringLiteral("AI-tjänsten svarade inte i tid (simulerat fel)");

    Store::Transaction transaction(m_store);
    if (!error.isEmpty()) {
        m_store.exec(QStringLiteral("UPDATE jobs SET status = 'failed', error = ?, finished_at = ? WHERE id = ?"),
                     {error, nowIso(), jobId});
        // A failed deep or candidate job leaves the find's status as it was, so an earlier
        // successful quick check still stands.
        if (kind == QLatin1String("quick") && candidateId == 0)
            m_store.exec(QStringLiteral("UPDATE finds SET status = 'analysis_failed' WHERE id = ?"), {findId});
        transaction.commit();
        return;
    }

    const qint64 userId = job.value("requested_by").toLongLong();
    if (kind == QLatin1String("deep")) {
        find.insert("full_analysis", deepAnalysis(find));
        // Only full_analysis is passed on, as updateFind merges members and the rest of the find's
        // data should stay untouched.
        updateFind(m_store, findId, QJsonObject{{"full_analysis", find.value("full_analysis")}});
        recordAiRun(m_store, findId, userId, kind, kDeepCostSek, 3,
                    QJsonObject{{"full_analysis", find.value("full_analysis")},
                                {"quick_summary", find.value("quick_summary")}});
    } else if (candidateId > 0) {
        // If the candidate is gone, data starts empty and the UPDATE below matches no row, yet the
        // run is still recorded and the job ends as done.
        const auto candidate = m_store.one(QStringLiteral("SELECT * FROM candidates WHERE id = ?"), {candidateId});
        QJsonObject data = candidate ? Store::dataOf(*candidate) : QJsonObject();
        // quickCheck takes a find, so a copy is dressed up as the candidate: find "abc" with
        // candidate 7 becomes "abc#7", titled with the candidate's label. The find itself stays
        // unchanged for the record of the run.
        QJsonObject probe = find;
        probe.insert("public_id", QStringLiteral("%1#%2").arg(find.value("public_id").toString()).arg(candidateId));
        probe.insert("title", data.value("label"));
        const QuickResult result = quickCheck(probe);
        // The new members go into the candidate's existing data because the UPDATE replaces the
        // whole column; building a fresh object would lose members such as label.
        data.insert("verdict", result.verdict);
        data.insert("summary",
                    QStringLiteral("Närbilden visar %1 tydligare. %2")
                        .arg(result.title.toLower(), verdictText(result.verdict)));
        data.insert("estimated_value_low", result.low);
        data.insert("estimated_value_high", result.high);
        data.insert("confidence", 0.9);
        data.insert("needs_closeup", false);
        m_store.exec(QStringLiteral("UPDATE candidates SET data = ? WHERE id = ?"),
                     {QString::fromUtf8(compact(data)), candidateId});
        recordAiRun(
            m_store, findId, userId, kind, kQuickCostSek, 0,
            QJsonObject{{"quick_summary", data.value("summary")}, {"full_analysis", find.value("full_analysis")}});
    } else {
        const QuickResult result = quickCheck(find);
        const QJsonObject changes{{"verdict", result.verdict},
                                  {"title", result.title},
                                  {"quick_summary", result.summary},
                                  {"estimated_value_low", result.low},
                                  {"estimated_value_high", result.high}};
        // The status goes in the same call as the values, so the find turns analyzed together with
        // its new verdict.
        updateFind(m_store, findId, changes, QStringLiteral("analyzed"));
        recordAiRun(m_store, findId, userId, kind, kQuickCostSek, 0,
                    QJsonObject{{"quick_summary", result.summary}, {"full_analysis", find.value("full_analysis")}});
    }
    // A follow-up queued below gets a new created_at and so waits the full queue delay again. It
    // keeps the job's candidate_id, NULL included, and a whole find stays analyzed until step
    // starts that job.
    m_store.exec(QStringLiteral("UPDATE jobs SET status = 'done', finished_at = ? WHERE id = ?"), {nowIso(), jobId});
    // A photo that arrived during the run gets its own, updated quick check.
    if (job.value("rerun_requested").toBool())
        m_store.exec(QStringLiteral("INSERT INTO jobs (find_id, kind, status, candidate_id, requested_by, created_at) "
                                    "VALUES (?, ?, 'queued', ?, ?, ?)"),
                     {findId, kind, job.value("candidate_id"), userId, nowIso()});
    transaction.commit();
}

} // namespace plocktorn::devserver
