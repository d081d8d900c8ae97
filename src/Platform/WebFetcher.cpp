/*
 * Serves webFetcher() through InstalledService, whose default forwards each request to the fetcher
 * the network module makes. That fetcher is tried for once, on the first request, and when the
 * module yields none every later request fails too.
 */
#include "Platform/WebFetcher.h"

#include "Base/MainQueue.h"
#include "Platform/NetworkModule.h"
#include "Platform/InstalledService.h"

#include <memory>

namespace vesk {

namespace {

// Forwards to the fetcher the network module makes, which it opens on the first request.
class BundledWebFetcher final : public WebFetcher {
public:
    void get(const Request &request, Answer answer) override
    {
        if (!opened_) {
            opened_ = true;
            fetcher_ = NetworkModule::bundled().make<WebFetcher>();
        }
        if (fetcher_) {
            fetcher_->get(request, std::move(answer));
            return;
        }
        // A failure is still answered on a later main-queue turn, never inside get.
        if (answer)
            mainQueue().post([answer = std::move(answer)] { answer(std::nullopt); });
    }

private:
    bool opened_ = false;
    std::unique_ptr<WebFetcher> fetcher_;
};

InstalledService<WebFetcher, BundledWebFetcher> installed;

}  // namespace

WebFetcher &webFetcher() { return installed.get(); }

void setWebFetcher(WebFetcher *fetcher) { installed.install(fetcher); }

}  // namespace vesk
