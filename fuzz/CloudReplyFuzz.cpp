// The cloud service's replies: any body served over HTTP on loopback to each
// of the five calls either gives records or the call's failure text.
//
// The first input byte picks the call, the rest is the reply body.
#include "cloud/CloudApi.h"
#include "cloud/LibCurlHelper.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A service on 127.0.0.1 that answers every request with the current body.
class CReplyServer {
public:
    CReplyServer()
    {
        m_server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> guard(m_mutex);
            response.set_content(m_body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CReplyServer()
    {
        m_server.stop();
        m_thread.join();
    }
    void SetBody(std::string body)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_body = std::move(body);
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::string m_body;
    int m_port = -1;
    std::thread m_thread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CReplyServer* server = new CReplyServer; // serves until the process ends
    static std::vector<char> buffer(vy::CLibCurlHelper::kFixedBufferSize);
    if (size < 1)
        return 0;
    server->SetBody(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    vy::CloudSettings settings;
    settings.baseUrl = server->BaseUrl();
    const vy::CCloudApi api(settings);
    std::string failure;
    bool ok = false;
    switch (data[0] % 5) {
    case 0: {
        std::vector<vy::CloudSoundCategory> categories;
        ok = api.FetchSoundCategories(categories, failure);
        break;
    }
    case 1: {
        std::vector<vy::CloudSoundRecord> sounds;
        ok = api.FetchCategorySounds(3, sounds, failure);
        break;
    }
    case 2: {
        std::vector<vy::CloudEffectItem> items;
        ok = api.FetchCloudEffects(buffer.data(), static_cast<int>(buffer.size()), items, failure);
        break;
    }
    case 3: {
        std::vector<vy::EffectCategory> categories;
        ok = api.FetchEffectCategories(buffer.data(), static_cast<int>(buffer.size()), categories, failure);
        break;
    }
    default: {
        std::vector<vy::ParamGroup> groups;
        ok = api.FetchParamGroups(buffer.data(), static_cast<int>(buffer.size()), groups, failure);
        break;
    }
    }
    // A refusal whose "message" is empty fails with an empty text (shown as
    // is): not checked here.
    (void)ok;
    return 0;
}
