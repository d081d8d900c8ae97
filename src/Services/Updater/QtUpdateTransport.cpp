#include "Services/Updater/UpdateTransport.h"

#include "Platform/NetworkModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace vesk {

namespace {

constexpr qint64 kReadAhead = 256 * 1024;

class QtTransfer final : public UpdateTransport::Transfer {
public:
    QtTransfer(QNetworkReply *reply, UpdateTransport::Events events, std::function<bool(const QUrl &)> mayRedirectTo)
        : reply_(reply), events_(std::move(events)), mayRedirectTo_(std::move(mayRedirectTo))
    {
        // Qt's network thread reads no further ahead than this: the rest waits in the socket, and
        // the server waits for us, whatever length it announced.
        reply->setReadBufferSize(kReadAhead);
        readyRead_ = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { read(); });
        finished_ = QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finish(); });
        redirected_ = QObject::connect(reply, &QNetworkReply::redirected, reply, [this](const QUrl &to) {
            if (mayRedirectTo_ && mayRedirectTo_(to)) {
                emit reply_->redirectAllowed();
                return;
            }
            refused_ = true;
            reply_->abort();
        });
    }
    ~QtTransfer() override
    {
        if (reply_) {
            // Only our own connections go: the reply reaches its network thread through signals of
            // its own, and without them abort() would leave that thread reading the body to its end.
            forget();
            reply_->abort();
            reply_->deleteLater();
        }
    }

private:
    qint64 expected() const
    {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : -1;
    }
    bool answeredOk() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; }
    void read()
    {
        if (refused_ || !answeredOk())
            return;  // an error page or a redirect's body is never delivered
        const QByteArray chunk = reply_->readAll();
        received_ += chunk.size();
        if (!chunk.isEmpty() && events_.onData)
            events_.onData(chunk, expected());
    }
    void finish()
    {
        read();
        // Qt numbers its own failures (connection, timeout, proxy) below 200; the server's answer
        // counts only as 200, whatever body came with another.
        const auto error = reply_->error();
        const bool transportFailed = refused_ || (error != QNetworkReply::NoError && int(error) < 200) || !answeredOk();
        const qint64 length = expected();
        const bool cutOff = length >= 0 && received_ != length;
        QNetworkReply *reply = reply_;
        forget();
        reply_ = nullptr;
        reply->deleteLater();
        auto onEnd = events_.onEnd;  // may drop this transfer
        if (onEnd)
            onEnd(transportFailed || cutOff);
    }

    void forget()
    {
        QObject::disconnect(readyRead_);
        QObject::disconnect(finished_);
        QObject::disconnect(redirected_);
    }

    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection readyRead_, finished_, redirected_;
    UpdateTransport::Events events_;
    std::function<bool(const QUrl &)> mayRedirectTo_;
    bool refused_ = false;
    qint64 received_ = 0;
};

class QtUpdateTransport final : public UpdateTransport {
public:
    std::unique_ptr<Transfer> get(const Request &request, Events events) override
    {
        if (!manager_)
            manager_ = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest r(request.url);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setTransferTimeout(int(request.timeout * 1000));
        r.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
        // Every redirect is put to the request's own test (Qt's default would follow one from
        // plain HTTP to another plain HTTP host).
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        r.setMaximumRedirectsAllowed(5);
        return std::make_unique<QtTransfer>(manager_->get(r), std::move(events), request.mayRedirectTo);
    }

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace

std::unique_ptr<UpdateTransport> makeQtUpdateTransport() { return std::make_unique<QtUpdateTransport>(); }

}  // namespace vesk

// The network module's entry: the updater makes its transport through it.
extern "C" VESK_NETWORK_MODULE_EXPORT const vesk::NetworkModuleEntry<vesk::UpdateTransport> vesk_update_transport{
    vesk::networkModuleTag, []() -> vesk::UpdateTransport * { return vesk::makeQtUpdateTransport().release(); }};
