#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "fake_network_printer.h"
#include "unreachable_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const QString kDevice = QStringLiteral("E2E-KILL-DEVICE");
const QString kConfig = QStringLiteral("kiosk/config");
const QString kPlaceOrder = QStringLiteral("kiosk/place-order");
const QString kUpdateOrderLog = QStringLiteral("kiosk/update-order-log/");
// The customer's kiosk runs at twice its own pace, so its 30 s idle timer stays far above a slow
// step of a loaded machine; the restarted kiosk, which nobody touches, runs ten times faster. The
// terminals keep the pace of the kiosk that talks to them.
constexpr int kCustomerTimeScale = 2;
constexpr int kRestartTimeScale = 10;
// The restarted kiosk's configuration polls (5 kiosk seconds apart) are its clock: it has this many
// to settle, and must then stay settled for a few more. Its settling and printing take real time:
// a loaded machine took more than the 24 polls of twelve real seconds to print a receipt.
constexpr int kSettlePolls = 120;
constexpr int kQuietPolls = 3;
// Real time for the customer's kiosk to reach the step where it dies; it bounds a broken road only.
constexpr int kStepBoundMs = 120000;

// Where the kiosk dies, and what the customer does at the terminal meanwhile.
enum class Kill {
    BeforeCreateSent,
    BeforeCreateReply,
    BeforeSend,
    WhileWaitingForCard,
    CardAfterKill,
    AsCaptureArrives,
    BeforePlaceOrder,
    DuringPlaceOrder,
    // After the order's reply: the customer receipt printed, the kitchen ticket on its way.
    AfterPlaceOrderReply,
    // As BeforePlaceOrder, then two kiosks start on the folder at once.
    TwoKiosksRestarted,
    // The backend stores the order and answers 500; the kiosk dies once it has told the order log.
    AfterStoredThen500,
    // The backend refuses the order; the kiosk dies once it has told the order log, and starts
    // again after the refusal's window, the item back.
    RefusedThenRestartedAfterItsWindow,
    // The session's disk is full from the payment on: no kill at a step, the customer is offered
    // the counter and walks off, and the kiosk is killed then.
    JournalUnwritable,
};

struct Row
{
    Kill kill;
    const char* name;
    // The customer presents the card once the kiosk is dead; otherwise at a set time while it
    // lives, or never when the kiosk dies first.
    bool cardAfterKill;
};

const Row kRows[] = {
    {Kill::BeforeCreateReply, "killed before the create reply, card presented after", true},
    {Kill::WhileWaitingForCard, "killed while waiting for the card, customer walks away", false},
    {Kill::CardAfterKill, "killed while waiting for the card, card presented after", true},
    {Kill::AsCaptureArrives, "killed as the capture reaches the kiosk", false},
    {Kill::BeforePlaceOrder, "killed between the record and place-order", false},
    {Kill::DuringPlaceOrder, "killed during place-order: stored, reply lost", false},
    {Kill::AfterPlaceOrderReply, "killed after place-order's reply, at the kitchen ticket", false},
    {Kill::TwoKiosksRestarted, "killed before place-order, two kiosks restarted", false},
    {Kill::JournalUnwritable, "the session's disk full before the payment", false},
};

// Dojo's row of a backend that fails after storing the order: one order, however the kiosk ends.
const Row kDojoRows[] = {
    {Kill::AfterStoredThen500, "place-order stored, then answered 500; killed after", false},
    {Kill::RefusedThenRestartedAfterItsWindow, "place-order refused; killed, restarted after the refusal's window", false},
};

// Teya's payment is written down before its creation goes, and its key only just before: a kiosk that
// dies in between, its creation never gone (Teya out of reach), made nothing that the restarted
// kiosk may ask Teya for again.
const Row kTeyaRows[] = {
    {Kill::BeforeCreateSent, "killed between the entry and its creation (never sent)", false},
};

// Worldpay's terminal only speaks to the connection that asked for the sale: nobody can read the
// sale afterwards, and a card wait the kiosk leaves ends at the terminal's own time-out.
const Row kWorldpayRows[] = {
    {Kill::BeforeSend, "killed before the SEND", false},
    {Kill::WhileWaitingForCard, "killed while waiting for the card, terminal times out", false},
    {Kill::CardAfterKill, "killed while waiting for the card, card taken after", true},
    {Kill::BeforePlaceOrder, "killed between the result and place-order", false},
    {Kill::DuringPlaceOrder, "killed during place-order: stored, reply lost", false},
    {Kill::AfterPlaceOrderReply, "killed after place-order's reply, at the kitchen ticket", false},
    {Kill::TwoKiosksRestarted, "killed before place-order, two kiosks restarted", false},
    {Kill::JournalUnwritable, "the session's disk full before the payment", false},
};

// What the cart says when the journal cannot be written.
const QString kCounterNotice = QStringLiteral("Card payment is not available right now. Please pay at the counter.");

// The terminal takes the card this long after asking for it, unless the kiosk dies first.
constexpr std::chrono::milliseconds kCardPresentedAfter = 2s;
// Worldpay's terminal, which no one can tell to go on, takes the card this long after the kiosk
// died as it sent the sale, when the customer presents it.
constexpr int kWorldpayCardAfterKillMs = 1500;
// A card nobody presents: the terminal keeps the sale open until it gives up waiting, this long
// after the sale came (real time), well within the restarted kiosk's settling.
constexpr int kWorldpayTerminalTimeoutMs = 8000;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QString textOf(const Json& object, const char* key)
{
    const Json value = object.is_object() ? object.value(key, Json()) : Json();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The last segment of a request's path: the id of the session or request it reads.
QString lastSegment(const FakeHttpRequest& request)
{
    return request.path.section(u'/', -1);
}

// A connection to the port on loopback waits for the answer to its first packet (SYN sent), as a
// kiosk's does to a kitchen printer whose queue is full.
bool connectingTo(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray remote = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "02")
            return true;
    }
    return false;
}

// The session's disk is full: the temporary file every save writes through is the system's
// always-full device. Gone, the disk takes writes again.
QString temporarySessionFile()
{
    return QDir(KioskHarness::sessionFolder()).filePath(QStringLiteral("kiosk_session.json.tmp"));
}

bool fillTheSessionDisk()
{
    QFile::remove(temporarySessionFile());
    return QFile::link(QStringLiteral("/dev/full"), temporarySessionFile());
}

// The kiosk in a process of its own (this program, run with --kiosk), on the session folder under
// PUBLIC, until it is killed.
class KioskProcess
{
public:
    ~KioskProcess() { kill(); }

    // "customer" drives the checkout road to a card payment, "counter" to a card payment the kiosk
    // turns down; "idle" only starts. The settings replace those of this process for the kiosk.
    bool start(const char* mode, int timeScale, const QList<std::pair<QString, QString>>& settings = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIOSK_TIME_SCALE"), QString::number(timeScale));
        for (const auto& [name, value] : settings)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { take(m_process.readAll()); });
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kiosk"), QString::fromLatin1(mode)});
        return m_process.waitForStarted();
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Customer receipts it printed.
    int receipts() const { return m_receipts; }
    // Whether it said a line that holds the text.
    bool said(const QByteArray& text) const
    {
        return std::any_of(m_notable.cbegin(), m_notable.cend(), [&](const QByteArray& line) { return line.contains(text); });
    }
    // Whether the kiosk has said these words since it started.
    void listenFor(QByteArray words) { m_listenFor = std::move(words); }
    bool heard() const { return m_heard; }

    // SIGKILL: nothing of the kiosk runs after this returns.
    void kill()
    {
        if (!running())
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // What the kiosk said last about its payments, for a failure (the menu cache's chatter left out).
    QByteArray lastWords() const
    {
        QByteArrayList lines = m_output.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.startsWith("[MenuCache]"); });
        return lines.join('\n').right(3000);
    }

private:
    void take(const QByteArray& bytes)
    {
        m_output = (m_output + bytes).right(12000);
        m_heard = m_heard || (!m_listenFor.isEmpty() && m_output.contains(m_listenFor));
        m_partial += bytes;
        qsizetype end = 0;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QByteArray line = m_partial.left(end);
            m_partial.remove(0, end + 1);
            if (line.contains("[BuiltinPrinter] Customer receipt sent successfully"))
                ++m_receipts;
            if (line.contains("[kill matrix]") || line.contains("Another kiosk"))
                m_notable << line;
        }
    }

    QProcess m_process;
    QByteArray m_output;
    QByteArray m_partial;
    int m_receipts = 0;
    QByteArrayList m_notable;
    QByteArray m_listenFor;
    bool m_heard = false;
};

// One cell as it ended, after the restart settled.
struct Cell
{
    QString provider;
    QString fault;
    int charges = 0;
    qsizetype placed = 0;
    int receipts = 0;
    qsizetype tickets = 0;
    QStringList live;
    QStringList liveAtKill;
    QStringList storedAtKill;
    QStringList events;
    QString note;
};

// The kiosk's own process: drives the checkout as a customer does when asked, then lives on.
int runKiosk(int argc, char** argv)
{
    const bool customer = std::strcmp(argv[2], "customer") == 0;
    const bool counter = std::strcmp(argv[2], "counter") == 0;
    QGuiApplication app(argc, argv);
    KioskHarness kiosk;
    if (!kiosk.start() || !kiosk.waitForScreen(QStringLiteral("Home Screen"), 60000))
        return 3;
    if (customer || counter) {
        const auto offered = [&] {
            const QQuickItem* notice = kiosk.find(QStringLiteral("cartSnackBarText"));
            return notice && notice->property("text").toString() == kCounterNotice;
        };
        const bool paid =
            takeawayFromHome(kiosk)
            && addPizza(kiosk, QStringLiteral("product:Margherita"), QStringLiteral("sizeTile:1"))
            && tapThen(kiosk, QStringLiteral("menuCartBar"), [&] { return kiosk.find(QStringLiteral("cartScreen")); })
            && tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); })
            && sheetShown(kiosk, QStringLiteral("allergiesSheet"))
            && tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); })
            && sheetShown(kiosk, QStringLiteral("paymentMethodsSheet"))
            && tapThen(kiosk, QStringLiteral("paymentOption:0"), [&] {
                   return counter ? offered() : kiosk.currentScreenName().startsWith(QStringLiteral("Payment - "));
               });
        if (!paid) {
            qWarning().noquote() << "[kill matrix] the customer could not reach the card terminal; screen:"
                                 << kiosk.currentScreenName();
            return 4;
        }
        if (counter)
            qInfo().noquote() << "[kill matrix] the customer is offered the counter";
        else
            qInfo().noquote() << "[kill matrix] the customer pays by card";
    }
    return app.exec();
}

}  // namespace

Q_DECLARE_METATYPE(Kill)

// The kiosk as a separate process, paying by card on each provider's fake, killed with SIGKILL at
// each step of the payment and started again on the same session folder (once as two kiosks at
// the same time, of which one must exit). Once the restarted kiosk has settled, each cell holds: at
// most one charge, one placed order per charge (or, for a Worldpay sale whose result the kiosk
// never saw, staff told that its outcome is uncertain), one customer receipt and one kitchen ticket
// per order, nothing left live at the terminal, and no "payment_failed" for a charged card. A disk
// that fills up before the payment takes no card and offers the counter. The cells are printed at
// the end.
class TestPaymentKills : public QObject
{
    Q_OBJECT

    QList<Cell> m_cells;

    static void addRows(std::span<const Row> rows, std::span<const Row> more = {})
    {
        QTest::addColumn<Kill>("kill");
        QTest::addColumn<bool>("cardAfterKill");
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.kill << row.cardAfterKill;
        for (const Row& row : more)
            QTest::newRow(row.name) << row.kill << row.cardAfterKill;
    }

    // The terminal asks for the card a moment after the payment starts, and takes it at its time or
    // when the customer comes (moveOn); the capture follows.
    static void script(CardProvider& card, Kill kill)
    {
        const bool cardBeforeKill = kill == Kill::AsCaptureArrives || kill == Kill::BeforePlaceOrder || kill == Kill::DuringPlaceOrder
                                    || kill == Kill::AfterPlaceOrderReply || kill == Kill::TwoKiosksRestarted
                                    || kill == Kill::AfterStoredThen500 || kill == Kill::RefusedThenRestartedAfterItsWindow;
        if (card.worldpay) {
            const int cardAtMs = cardBeforeKill ? int(kCardPresentedAfter.count()) : kWorldpayCardAfterKillMs;
            const FakeWorldpayStep askForCard = FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD"));
            const FakeWorldpayTimeline sale =
                kill == Kill::WhileWaitingForCard
                    ? FakeWorldpayTimeline{askForCard, FakeWorldpayStep::holdUntilAbort().timingOutAfter(kWorldpayTerminalTimeoutMs),
                                           FakeWorldpayStep::result(QStringLiteral("cancelled")), FakeWorldpayStep::complete()}
                    : FakeWorldpayTimeline{askForCard, FakeWorldpayStep::notification(QStringLiteral("PROCESSING")).after(cardAtMs),
                                           FakeWorldpayStep::receipt(QStringLiteral("customer"), QStringLiteral("CUSTOMER COPY\nAPPROVED")),
                                           FakeWorldpayStep::result(QStringLiteral("succeeded"), QStringLiteral("GW-KILL-1")),
                                           FakeWorldpayStep::complete()};
            card.worldpay->setTimeline(FakeWorldpay::Exchange::sale, sale);
            return;
        }
        const std::chrono::milliseconds cardAt = cardBeforeKill ? kCardPresentedAfter : FakeDojoStep::kWhenMovedOn;
        if (card.dojo) {
            card.dojo->setDefaultScript({{QStringLiteral("InitiateRequested"), {}},
                                         {QStringLiteral("Initiated"), QStringLiteral("PresentCard"), 1s},
                                         {QStringLiteral("Authorized"), QStringLiteral("PleaseWait"), cardAt},
                                         {QStringLiteral("Captured"), QStringLiteral("Approved"), 1s}});
            return;
        }
        FakeTeyaPosLink::Timeline timeline;
        timeline.steps = {{QStringLiteral("INITIATE_REQUESTED"), QStringLiteral("InitiateRequested"), 500ms},
                          {QStringLiteral("WAITING_FOR_CARD"), QStringLiteral("WaitingForCard"), 500ms},
                          {QStringLiteral("IN_PROGRESS"), QStringLiteral("CardPresented"), cardAt},
                          {QStringLiteral("AUTHORIZED"), QStringLiteral("Authorized"), 500ms},
                          {QStringLiteral("SUCCESSFUL"), QStringLiteral("Captured"), 500ms}};
        card.teya->posLink().setTimeline(timeline);
    }

    // Worldpay's sale runs on real time: a step of its timeline is not a kiosk duration.
    static void setPace(CardProvider& card, int scale)
    {
        if (card.dojo)
            card.dojo->clock().setScale(scale);
        else if (card.teya)
            card.teya->posLink().clock().setScale(scale);
    }

    static FakeHttpServer& terminalServer(CardProvider& card)
    {
        return card.dojo ? card.dojo->server() : card.teya->apiServer();
    }

    static bool isCreate(const CardProvider& card, const FakeHttpRequest& request)
    {
        return request.method == "POST"
               && request.path == (card.dojo ? QStringLiteral("/terminal-sessions") : QStringLiteral("/poslink/v1/payment-requests"));
    }

    // The session or payment request a status read asks for; empty for any other call.
    static QString readId(const CardProvider& card, const FakeHttpRequest& request)
    {
        const QString prefix = card.dojo ? QStringLiteral("/terminal-sessions/") : QStringLiteral("/poslink/v1/payment-requests/");
        if (request.method != "GET" || !request.path.startsWith(prefix) || request.path.mid(prefix.size()).contains(u'/'))
            return {};
        return lastSegment(request);
    }

    static QString statusOf(CardProvider& card, const QString& id)
    {
        return textOf(card.dojo ? card.dojo->session(id) : card.teya->posLink().paymentRequest(id), "status");
    }

    static bool waitsForCard(CardProvider& card, const QString& id)
    {
        return statusOf(card, id) == (card.dojo ? QStringLiteral("Initiated") : QStringLiteral("WAITING_FOR_CARD"));
    }

    static bool captured(CardProvider& card, const QString& id)
    {
        return statusOf(card, id) == (card.dojo ? QStringLiteral("Captured") : QStringLiteral("SUCCESSFUL"));
    }

    // Worldpay's sales by merchant reference; those without their result yet when open.
    static QStringList worldpaySales(const CardProvider& card, bool open)
    {
        QStringList references;
        for (const FakeWorldpay::Sale& sale : card.worldpay->sales()) {
            if (!open || sale.open)
                references << sale.merchantReference;
        }
        return references;
    }

    // What the terminal is still busy with: Dojo's live sessions and intents, Teya's live requests,
    // Worldpay's sales without a result.
    static QStringList live(CardProvider& card)
    {
        if (card.dojo)
            return card.dojo->liveSessionIds() + card.dojo->liveIntentIds();
        if (card.teya)
            return card.teya->posLink().liveRequestIds();
        return worldpaySales(card, true);
    }

    static QStringList ids(CardProvider& card)
    {
        if (card.worldpay)
            return worldpaySales(card, false);
        return card.dojo ? card.dojo->sessionIds() : card.teya->posLink().paymentRequestIds();
    }

    // The customer, still at the terminal, presents the card once it asks for one; Worldpay's
    // terminal takes it at its own time.
    static bool presentCard(CardProvider& card)
    {
        if (ids(card).size() != 1)
            return false;
        if (card.worldpay)
            return waitUntil([&] { return card.charges() == 1; }, 10000);
        const QString id = ids(card).constFirst();
        if (!waitUntil([&] { return waitsForCard(card, id); }, 10000))
            return false;
        if (card.dojo ? !card.dojo->moveOn(id) : !card.teya->posLink().moveOn(id))
            return false;
        return waitUntil([&] { return captured(card, id); }, 10000);
    }

    // Kills the kiosk as its sale connection subscribes (its SEND cannot have gone out), or as the
    // SEND arrives and the terminal starts to wait for the card.
    static QMetaObject::Connection watchWorldpay(Kill kill, FakeWorldpay& worldpay, const std::function<void()>& killKiosk)
    {
        const QString command = kill == Kill::BeforeSend ? QStringLiteral("SUBSCRIBE") : QStringLiteral("SEND");
        return QObject::connect(&worldpay, &FakeWorldpay::frameReceived, &worldpay,
                                [&worldpay, command, killKiosk](int index, const QString& received) {
                                    if (received == command && worldpay.connection(index).exchange == FakeWorldpay::Exchange::sale)
                                        killKiosk();
                                });
    }

    // Kills the kiosk at its step; the returned connections end the watch. A kill after the order's
    // reply is watched for by the cell itself.
    static QList<QMetaObject::Connection> watch(Kill kill, CardProvider& card, FakeBackend& backend,
                                                const std::function<void()>& killKiosk)
    {
        FakeHttpServer& api = backend.server();
        const bool atTheTerminal = kill == Kill::BeforeSend || kill == Kill::WhileWaitingForCard || kill == Kill::CardAfterKill;
        if (card.worldpay && atTheTerminal)
            return {watchWorldpay(kill, *card.worldpay, killKiosk)};
        switch (kill) {
        case Kill::BeforeSend:
        case Kill::AfterPlaceOrderReply:
        case Kill::BeforeCreateSent:
            break;
        case Kill::BeforeCreateReply: {
            // The terminal starts the payment after this: the reply goes to a dead kiosk.
            FakeHttpServer& terminal = terminalServer(card);
            return {QObject::connect(&terminal, &FakeHttpServer::requestReceived, &terminal, [&card, killKiosk](const FakeHttpRequest& request) {
                if (isCreate(card, request))
                    killKiosk();
            })};
        }
        case Kill::WhileWaitingForCard:
        case Kill::CardAfterKill: {
            FakeHttpServer& terminal = terminalServer(card);
            return {QObject::connect(&terminal, &FakeHttpServer::requestReceived, &terminal, [&card, killKiosk](const FakeHttpRequest& request) {
                const QString id = readId(card, request);
                if (!id.isEmpty() && waitsForCard(card, id))
                    killKiosk();
            })};
        }
        case Kill::AsCaptureArrives: {
            // A read that finds the capture carries it, and the kiosk dies as that answer leaves.
            FakeHttpServer& terminal = terminalServer(card);
            auto carrying = std::make_shared<QByteArray>();
            return {QObject::connect(&terminal, &FakeHttpServer::requestReceived, &terminal,
                                     [&card, carrying](const FakeHttpRequest& request) {
                                         const QString id = readId(card, request);
                                         if (!id.isEmpty() && carrying->isEmpty() && captured(card, id))
                                             *carrying = request.target;
                                     }),
                    QObject::connect(&terminal, &FakeHttpServer::answered, &terminal,
                                     [carrying, killKiosk](const FakeHttpRequest& request) {
                                         if (!carrying->isEmpty() && request.target == *carrying)
                                             killKiosk();
                                     })};
        }
        case Kill::BeforePlaceOrder:
        case Kill::TwoKiosksRestarted:
            // The first word to the backend after the capture: neither it nor anything later reaches it.
            return {QObject::connect(&api, &FakeHttpServer::requestReceived, &api, [&api, killKiosk](const FakeHttpRequest& request) {
                const bool capturedEvent = request.path.startsWith(FakeBackend::apiPath(kUpdateOrderLog))
                                           && textOf(request.json, "event") == QLatin1String("payment_captured");
                if (!capturedEvent && request.path != FakeBackend::apiPath(kPlaceOrder))
                    return;
                api.injectFault(request.path, FakeFault::stalled(), 1);
                killKiosk();
            })};
        case Kill::AfterStoredThen500:
            // The order is stored and answered 500; the kiosk dies as it tells the order log of the
            // failure, all it does with that answer on screen.
            return {QObject::connect(&api, &FakeHttpServer::requestReceived, &api, [&api, killKiosk](const FakeHttpRequest& request) {
                if (request.path == FakeBackend::apiPath(kPlaceOrder))
                    api.injectFault(request.path,
                                    FakeFault::answerAfterActing(FakeHttpReply::json(500, {{"success", false}, {"message", "Internal error."}})),
                                    1);
                if (request.path.startsWith(FakeBackend::apiPath(kUpdateOrderLog)) && textOf(request.json, "event") == QLatin1String("order_failed"))
                    killKiosk();
            })};
        case Kill::RefusedThenRestartedAfterItsWindow:
            // The order is refused; the kiosk dies as it tells the order log of the refusal.
            return {QObject::connect(&api, &FakeHttpServer::requestReceived, &api, [&api, killKiosk](const FakeHttpRequest& request) {
                if (request.path == FakeBackend::apiPath(kPlaceOrder))
                    api.injectFault(request.path,
                                    FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Margherita is sold out."}})),
                                    1);
                if (request.path.startsWith(FakeBackend::apiPath(kUpdateOrderLog)) && textOf(request.json, "event") == QLatin1String("order_failed"))
                    killKiosk();
            })};
        case Kill::DuringPlaceOrder:
            // The backend stores the order after this: its reply goes to a dead kiosk.
            return {QObject::connect(&api, &FakeHttpServer::requestReceived, &api, [killKiosk](const FakeHttpRequest& request) {
                if (request.path == FakeBackend::apiPath(kPlaceOrder))
                    killKiosk();
            })};
        case Kill::JournalUnwritable:
            // The card payment's start in the order log is the last word before its terminal starts:
            // the session's disk is full from then on.
            return {QObject::connect(&api, &FakeHttpServer::requestReceived, &api, [](const FakeHttpRequest& request) {
                if (request.path.startsWith(FakeBackend::apiPath(kUpdateOrderLog))
                    && textOf(request.json, "event") == QLatin1String("payment_initiated") && !QFile::exists(temporarySessionFile()))
                    fillTheSessionDisk();
            })};
        }
        return {};
    }

    // The payment records the kiosk had stored when it died: the session's keys of payments and
    // captures that it added.
    static QStringList paymentRecordsSince(const Json& before)
    {
        static const QRegularExpression paymentKey(QStringLiteral("payment|captur|journal"));
        const Json stored = KioskHarness::storedState().value("session", Json());
        QStringList added;
        if (stored.is_object()) {
            for (const auto& [key, value] : stored.items()) {
                const QString name = QString::fromStdString(key);
                if (!before.contains(key) && paymentKey.match(name).hasMatch())
                    added << name;
            }
        }
        return added;
    }

    // The kiosk has written down its Teya payment and not yet, or no longer, the key its creation
    // goes under: nothing of it can have reached Teya.
    static bool teyaEntryBeforeItsCreation()
    {
        const Json session = KioskHarness::storedState().value("session", Json());
        const Json journal = session.is_object() ? session.value("payment_journal", Json::array()) : Json::array();
        return std::any_of(journal.begin(), journal.end(), [](const Json& entry) {
            return textOf(entry, "provider") == QLatin1String("teya") && textOf(entry, "reference").isEmpty()
                   && textOf(entry.value("provider_ids", Json::object()), "payment_request_id").isEmpty();
        });
    }

    // An address on this machine where nothing listens: every call there is refused before it goes.
    static QString unreachableOrigin() { return QStringLiteral("https://127.0.0.1:%1").arg(unreachablePort()); }

    static QStringList orderLogEvents(FakeBackend& backend)
    {
        QStringList events;
        for (int id = 1; id <= backend.orderLogCount(); ++id) {
            for (const Json& event : backend.orderLog(id).value("events", Json::array()))
                events << textOf(event, "event");
        }
        return events;
    }

    // The restarted kiosk comes back after the refusal's window: its journal holds a refusal from
    // that long ago.
    static bool refusedLongAgo(std::chrono::minutes ago)
    {
        Json session = KioskHarness::storedState().value("session", Json());
        if (!session.is_object() || !session.value("payment_journal", Json()).is_array())
            return false;
        bool moved = false;
        for (Json& entry : session["payment_journal"]) {
            const Json refusedAt = entry.value("refused_at", Json());
            if (refusedAt.is_number_integer()) {
                entry["refused_at"] = refusedAt.get<qint64>() - std::chrono::milliseconds(ago).count();
                moved = true;
            }
        }
        return moved && KioskHarness::storeSession(session);
    }

    // Staff were told that the kiosk no longer sends a refused order.
    static bool refusalLeftToStaff(FakeBackend& backend)
    {
        for (int id = 1; id <= backend.orderLogCount(); ++id) {
            for (const Json& event : backend.orderLog(id).value("events", Json::array()))
                if (textOf(event, "error_message").contains(QStringLiteral("The kiosk no longer sends it")))
                    return true;
        }
        return false;
    }

    // Every charge has its order, whatever staff were told meanwhile; only a Worldpay sale whose
    // result never reached the kiosk, which nobody can read afterwards, may end without one, and
    // then staff were told its outcome is uncertain. So may a refused order whose window ended while
    // the kiosk was down, left to staff.
    static bool accountedFor(int charges, qsizetype placed, const QStringList& events, bool resultUnseen, bool leftToStaff)
    {
        if (placed == charges)
            return true;
        return placed == 0 && ((resultUnseen && events.contains(QStringLiteral("payment_uncertain"))) || leftToStaff);
    }

    // Settled: every charge accounted for, every order printed once, and nothing live at the
    // terminal, for a few polls in a row.
    static bool settle(CardProvider& card, FakeBackend& backend, const KioskProcess& kiosk, bool resultUnseen, bool refusedRow,
                       const std::function<bool()>& printedOnce)
    {
        const auto polls = [&backend] { return backend.requestsTo(kConfig).size(); };
        const qsizetype start = polls();
        qsizetype settledAt = -1;
        const auto holds = [&] {
            return accountedFor(card.charges(), backend.placedOrders().size(), orderLogEvents(backend), resultUnseen,
                                refusedRow && refusalLeftToStaff(backend))
                   && live(card).isEmpty() && printedOnce();
        };
        waitUntil([&] {
            if (!kiosk.running())
                return true;
            if (!holds())
                settledAt = -1;
            else if (settledAt < 0)
                settledAt = polls();
            return (settledAt >= 0 && polls() - settledAt >= kQuietPolls) || polls() - start >= kSettlePolls;
        }, kStepBoundMs);
        return kiosk.running();
    }

    void runCell(const QString& provider)
    {
        QFETCH(Kill, kill);
        QFETCH(bool, cardAfterKill);

        QTemporaryDir home;
        qputenv("PUBLIC", home.filePath(QStringLiteral("public")).toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
        CardProvider card;
        QVERIFY(card.listen(provider));
        E2eBackend backend;
        // The kitchen's printer, whose tickets this program counts whichever kiosk sends them.
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        Json session = card.enrolledSession(backend, provider, kDevice);
        session["printer"] = {{"ip", "127.0.0.1"}, {"port", std::to_string(kitchen.port())}, {"enabled", true}, {"windows_printer_name", ""}};
        QVERIFY(KioskHarness::storeSession(session));
        script(card, kill);
        setPace(card, kCustomerTimeScale);
        // Its queue full, the kitchen's printer keeps the first kiosk's ticket waiting.
        if (kill == Kill::AfterPlaceOrderReply)
            kitchen.setBehaviour(FakeNetworkPrinter::Behaviour::stall);

        KioskProcess customer;
        bool killed = false;
        const std::function<void()> killCustomer = [&] {
            if (!killed) {
                killed = true;
                customer.kill();
            }
        };
        const QList<QMetaObject::Connection> watching = watch(kill, card, *backend, killCustomer);
        // Teya out of reach for the customer's kiosk: its creation is refused before it goes.
        QList<std::pair<QString, QString>> settings;
        if (kill == Kill::BeforeCreateSent) {
            settings.append({QStringLiteral("KIOSK_TEYA_API_URL"), unreachableOrigin()});
            customer.listenFor("[Teya] _startPayment error");
        }
        QVERIFY(customer.start(kill == Kill::JournalUnwritable ? "counter" : "customer", kCustomerTimeScale, settings));
        waitUntil([&] {
            // The ticket waits at the kitchen: the order's reply came, its receipt is printed.
            if (kill == Kill::AfterPlaceOrderReply && connectingTo(kitchen.port()))
                killCustomer();
            if (kill == Kill::JournalUnwritable && customer.said("[kill matrix] the customer is offered the counter"))
                killCustomer();
            // Nothing goes on the wire between the entry and its creation: once a creation was
            // refused, and while the kiosk waits to try again, the stored journal tells.
            if (kill == Kill::BeforeCreateSent && !killed && customer.heard() && teyaEntryBeforeItsCreation())
                killCustomer();
            return killed || !customer.running();
        }, kStepBoundMs);
        for (const QMetaObject::Connection& connection : watching)
            QObject::disconnect(connection);
        QVERIFY2(killed, qPrintable(QStringLiteral("the kiosk never reached the step:\n") + QString::fromUtf8(customer.lastWords())));
        Cell cell{provider, QString::fromLatin1(QTest::currentDataTag())};
        cell.storedAtKill = paymentRecordsSince(session);
        if (kill == Kill::JournalUnwritable) {
            cell.note = QStringLiteral("the customer was offered the counter");
            QVERIFY(QFile::remove(temporarySessionFile()));
        }
        cell.liveAtKill = live(card);
        const QStringList madeBeforeTheRestart = ids(card);
        if (cardAfterKill)
            QVERIFY2(presentCard(card), "the terminal never asked for the card");
        kitchen.setBehaviour(FakeNetworkPrinter::Behaviour::print);
        const bool refusedRow = kill == Kill::RefusedThenRestartedAfterItsWindow;
        if (refusedRow) {
            QVERIFY2(refusedLongAgo(std::chrono::minutes(16)), "no refusal written down at the kill");
            cell.note = QStringLiteral("restarted 16 minutes after the refusal");
        }

        setPace(card, kRestartTimeScale);
        KioskProcess restarted;
        KioskProcess second;
        QVERIFY(restarted.start("idle", kRestartTimeScale));
        KioskProcess* settling = &restarted;
        if (kill == Kill::TwoKiosksRestarted) {
            // The autostart and a manual start: one of them may run.
            QVERIFY(second.start("idle", kRestartTimeScale));
            const bool oneEnded = waitUntil([&] { return !restarted.running() || !second.running(); }, kStepBoundMs);
            QVERIFY2(oneEnded, "two kiosks run on one session folder");
            const KioskProcess& ended = restarted.running() ? second : restarted;
            settling = restarted.running() ? &restarted : &second;
            QVERIFY2(ended.said("Another kiosk is already running on the session folder"), ended.lastWords().constData());
            cell.note = QStringLiteral("the second kiosk exited: another kiosk runs on the folder");
        }
        // A Worldpay result nobody heard cannot be read back, so staff are told the outcome is
        // uncertain. A Teya creation whose reply died with the kiosk is found at its terminal.
        const bool resultUnseen = card.worldpay && cardAfterKill;
        const auto receipts = [&] { return customer.receipts() + restarted.receipts() + second.receipts(); };
        const auto printedOnce = [&] {
            const qsizetype placed = backend->placedOrders().size();
            return receipts() == placed && kitchen.received().size() == placed;
        };
        const bool lived = settle(card, *backend, *settling, resultUnseen, refusedRow, printedOnce);
        cell.charges = card.charges();
        cell.placed = backend->placedOrders().size();
        cell.receipts = receipts();
        cell.tickets = kitchen.received().size();
        cell.live = live(card);
        cell.events = orderLogEvents(*backend);
        m_cells.append(cell);
        const QByteArray lastWords = settling->lastWords();
        restarted.kill();
        second.kill();

        QVERIFY2(lived, lastWords.constData());
        QVERIFY2(cell.charges <= 1, "a checkout charged twice");
        QVERIFY2(accountedFor(cell.charges, cell.placed, cell.events, resultUnseen, refusedRow && refusalLeftToStaff(*backend)),
                 qPrintable(QStringLiteral("%1 placed orders for %2 charges\n").arg(cell.placed).arg(cell.charges) + lastWords));
        QVERIFY2(cell.receipts == cell.placed && cell.tickets == cell.placed,
                 qPrintable(QStringLiteral("%1 customer receipts and %2 kitchen tickets for %3 orders\n")
                                .arg(cell.receipts)
                                .arg(cell.tickets)
                                .arg(cell.placed)
                            + lastWords));
        QVERIFY2(cell.live.isEmpty(), qPrintable(QStringLiteral("left live at the terminal: ") + cell.live.join(u' ')));
        QVERIFY2(ids(card) == madeBeforeTheRestart,
                 qPrintable(QStringLiteral("the restarted kiosk started a payment at the terminal: ") + ids(card).join(u' ')));
        if (cell.charges == 1)
            QVERIFY2(!cell.events.contains(QStringLiteral("payment_failed")), "a charged card logged as failed");
        // Staff may have served or refunded the customer once the refusal's window has passed: the
        // restarted kiosk sends no order, and tells them it is theirs.
        if (refusedRow)
            QVERIFY2(cell.placed == 0 && refusalLeftToStaff(*backend),
                     qPrintable(QStringLiteral("%1 orders after the refusal's window\n").arg(cell.placed) + lastWords));
        // What cannot be written down does not go: the provider never heard of the payment.
        if (kill == Kill::JournalUnwritable)
            QVERIFY2(ids(card).isEmpty(), qPrintable(QStringLiteral("the provider took a payment: ") + ids(card).join(u' ')));
    }

private slots:
    void killsOnDojo_data() { addRows(kRows, kDojoRows); }
    void killsOnDojo() { runCell(QStringLiteral("dojo")); }
    void killsOnTeya_data() { addRows(kRows, kTeyaRows); }
    void killsOnTeya() { runCell(QStringLiteral("teya")); }
    void killsOnWorldpay_data() { addRows(kWorldpayRows); }
    void killsOnWorldpay() { runCell(QStringLiteral("worldpay")); }

    void cleanupTestCase()
    {
        const auto line = [](const QString& provider, const QString& fault, const QString& charges, const QString& placed,
                             const QString& prints, const QString& live, const QString& stored, const QString& events) {
            qInfo().noquote() << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8")
                                     .arg(provider, -8)
                                     .arg(fault, -55)
                                     .arg(charges, 7)
                                     .arg(placed, 6)
                                     .arg(prints, 15)
                                     .arg(live, 20)
                                     .arg(stored, -18)
                                     .arg(events);
        };
        line(QStringLiteral("provider"), QStringLiteral("fault"), QStringLiteral("charges"), QStringLiteral("orders"),
             QStringLiteral("receipts/ticket"), QStringLiteral("live at the kill/end"), QStringLiteral("stored at the kill"),
             QStringLiteral("order log events"));
        for (const Cell& cell : std::as_const(m_cells)) {
            const QString events = cell.events.join(u' ') + (cell.note.isEmpty() ? QString() : QStringLiteral(" (") + cell.note + u')');
            line(cell.provider, cell.fault, QString::number(cell.charges), QString::number(cell.placed),
                 QStringLiteral("%1/%2").arg(cell.receipts).arg(cell.tickets),
                 QStringLiteral("%1/%2").arg(cell.liveAtKill.size()).arg(cell.live.size()),
                 cell.storedAtKill.isEmpty() ? QStringLiteral("nothing") : cell.storedAtKill.join(u','), events);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--kiosk") == 0)
        return runKiosk(argc, argv);
    QGuiApplication app(argc, argv);
    TestPaymentKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_payment_kills.moc"
