#include "CloudService.h"

#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kApiPrefix = "/tuning";
constexpr const char* kFilesPrefix = "/files/";
constexpr const char* kServerMarker = "{server}";
// Record drops the oldest entries beyond this many.
constexpr size_t kLogLimit = 2000;
constexpr size_t kTrickleChunk = 1024;
// The read buffer, on the stack of each provider call, is this large.
constexpr size_t kFileChunk = 64 * 1024;
// The request the handler on this thread has logged.
thread_local const httplib::Request* t_recorded = nullptr;

constexpr const char* kJsonType = "application/json;charset=UTF-8";

// The service's own answers to bad requests.
constexpr const char* kUnknownCategory = "分类不存在";
constexpr const char* kBadParameter = "参数错误";

// ok is false only when the file cannot be opened; LoadData reports that as "missing".
std::string ReadWholeFile(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WriteJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Form-encoded body: "a=1&b=two" (values percent- and plus-decoded).
std::map<std::string, std::string> ParseForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // The "<=" still runs once on an empty body, whose only pair is empty and skipped. In
    // "a=1&b=two&flag", flag gets an empty value, and a repeated key keeps its last value.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            std::string key = pair.substr(0, equals);
            std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
            // The true argument also turns '+' into a space, in keys and values alike.
            fields[httplib::detail::decode_url(key, true)] = httplib::detail::decode_url(value, true);
        }
        start = end + 1;
    }
    return fields;
}

// A whole decimal number, or false.
bool ParseNumber(const std::map<std::string, std::string>& form, const char* key, long& value)
{
    auto it = form.find(key);
    if (it == form.end() || it->second.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(it->second.c_str(), &end, 10);
    // The whole text must be used: "12" passes and "12a" fails. strtol itself skips leading white
    // space and takes a sign.
    return end && *end == '\0';
}

void ReplaceServerMarker(Json::Value& value, const std::string& server)
{
    if (value.isString()) {
        std::string text = value.asString();
        if (text.rfind(kServerMarker, 0) == 0)
            value = server + text.substr(std::string(kServerMarker).size());
    } else if (value.isArray() || value.isObject()) {
        for (Json::Value& child : value)
            ReplaceServerMarker(child, server);
    }
}

// A path below /files/ made only of plain names: nothing can climb out.
bool SafeRelativePath(const std::string& path)
{
    // Rejects empty and absolute paths. Each part must be a plain name, with no "." or "..", no
    // backslash and no control character below 0x20.
    if (path.empty() || path.front() == '/')
        return false;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // An empty part catches "a//b".
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos)
            return false;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
    }
    // getline yields no empty last part for "a/", so a trailing slash is checked here.
    return path.back() != '/';
}

} // namespace

CCloudService::CCloudService(std::string contentFolder, CloudServiceFaults faults)
    : m_content(std::move(contentFolder))
    , m_faults(std::move(faults))
    , m_server(std::make_unique<httplib::Server>())
{
    // The route patterns are regular expressions: any POST below /tuning/api/ and any GET below
    // /files/.
    m_server->Post(std::string(kApiPrefix) + "/api/.*",
        [this](const httplib::Request& request, httplib::Response& response) { HandleApi(request, response); });
    m_server->Get(std::string(kFilesPrefix) + ".*",
        [this](const httplib::Request& request, httplib::Response& response) { HandleFile(request, response); });
    m_server->Get("/_log",
        [this](const httplib::Request& request, httplib::Response& response) { HandleLog(request, response); });
    // The error handler runs for error statuses, including after a handler has set one. A body a
    // handler set is kept.
    m_server->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (response.body.empty())
            response.set_content("no such resource\n", "text/plain");
        // Every handler calls Record, which points t_recorded at its request. Any other value
        // means no route matched, such as an unknown path, so the request is logged here.
        if (t_recorded != &request) // no handler took it
            Finish(Record(request), response.status);
    });
}

CCloudService::~CCloudService() = default;

int CCloudService::Bind(int port)
{
    // Port 0 lets the system choose; bind_to_any_port returns the chosen port, or -1.
    if (port == 0)
        return m_server->bind_to_any_port("127.0.0.1");
    return m_server->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool CCloudService::Serve()
{
    return m_server->listen_after_bind();
}

bool CCloudService::IsListening() const
{
    return m_server->is_running();
}

void CCloudService::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Set under the lock, so a Pause cannot miss the wakeup between checking its predicate and
        // waiting.
        m_stopping = true;
    }
    m_stopped.notify_all();
    // Waiters are woken first, so handlers held in Pause can return while the server stops.
    m_server->stop();
}

void CCloudService::Pause(int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate ends the wait early once stopping, and guards against spurious wakeups.
    m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

bool CCloudService::FaultsApply(const std::string& path, const std::string& body)
{
    // With "only" set, a request holding that text in neither its path nor its body is not faulty
    // and is not counted.
    if (!m_faults.only.empty() && path.find(m_faults.only) == std::string::npos
        && body.find(m_faults.only) == std::string::npos)
        return false;
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_faultMatches;
    // Each matching request is counted. With firstCount 2, the first and second matches are faulty
    // and later ones are not; zero or less makes every match faulty.
    return m_faults.firstCount <= 0 || m_faultMatches <= m_faults.firstCount;
}

int64_t CCloudService::Record(const httplib::Request& request)
{
    // Set before any lock, so the error handler on this thread sees that a handler logged this
    // request.
    t_recorded = &request;
    Json::Value entry(Json::objectValue);
    entry["method"] = request.method;
    entry["path"] = request.path;
    entry["contentType"] = request.get_header_value("Content-Type");
    entry["hasContentType"] = request.has_header("Content-Type");
    entry["body"] = request.body;
    entry["status"] = 0;
    std::lock_guard<std::mutex> guard(m_mutex);
    // Numbers start at 1 and only grow, so Finish can find an entry after older ones are dropped.
    int64_t number = m_nextNumber++;
    entry["number"] = static_cast<Json::Int64>(number);
    m_log.push_back(std::move(entry));
    while (m_log.size() > kLogLimit)
        m_log.pop_front();
    return number;
}

void CCloudService::Finish(int64_t number, int status)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Searches from the newest entry. If the entry has already been dropped or cleared, nothing
    // changes.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        if ((*it)["number"].asInt64() == number) {
            (*it)["status"] = status;
            return;
        }
    }
}

void CCloudService::HandleLog(const httplib::Request& request, httplib::Response& response)
{
    Json::Value entries(Json::arrayValue);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Json::Value& entry : m_log)
            entries.append(entry);
        // The clear happens after the copy, so the reply still holds the entries it removes.
        if (request.has_param("clear"))
            m_log.clear();
    }
    response.set_content(WriteJson(entries), kJsonType);
}

bool CCloudService::LoadData(const std::string& relativePath, Json::Value& data, std::string& error) const
{
    bool ok = false;
    std::string text = ReadWholeFile(m_content + "/" + relativePath, ok);
    if (!ok) {
        error = "missing";
        return false;
    }
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    // An unparsable file and a valid document that is not an array both give this error, which is
    // distinct from "missing".
    if (!Json::parseFromStream(builder, in, &data, &errors) || !data.isArray()) {
        error = "content file " + relativePath + " is not a JSON array: " + errors;
        return false;
    }
    return true;
}

void CCloudService::HandleApi(const httplib::Request& request, httplib::Response& response)
{
    // The endpoint is the path after "/tuning", e.g. "/api/live/findByCategory.json".
    std::string endpoint = request.path.substr(std::string(kApiPrefix).size());
    int64_t logNumber = Record(request);
    bool faulty = FaultsApply(request.path, request.body);
    if (faulty)
        Pause(m_faults.delayMs);
    // A faulty request with a fault status skips the content entirely, after any delay.
    if (faulty && m_faults.status != 0) {
        response.status = m_faults.status;
        response.set_content("fault injected\n", "text/plain");
        Finish(logNumber, response.status);
        return;
    }

    auto form = ParseForm(request.body);
    std::string message = "ok";
    Json::Value data(Json::arrayValue);
    std::string error;
    long number = 0;
    if (endpoint == "/api/live/getSpecialEffectCategory.json") {
        // A missing content file answers "ok" with empty data; only an unreadable or invalid one
        // gives 500.
        if (!LoadData("sound-categories.json", data, error) && error != "missing")
            response.status = 500;
    } else if (endpoint == "/api/live/findByCategory.json") {
        if (!ParseNumber(form, "categoryId", number))
            message = kBadParameter;
        else if (!LoadData("sounds/" + std::to_string(number) + ".json", data, error)) {
            // Here alone, a missing file means an unknown category and is answered with that
            // message.
            if (error == "missing")
                message = kUnknownCategory;
            else
                response.status = 500;
        }
    } else if (endpoint == "/api/effect_sound/getSoundByCategory.json") {
        long page = 0, size = 0, category = 0;
        // All four numbers are required, and the page and its size must each be at least 1.
        if (!ParseNumber(form, "genreId", number) || !ParseNumber(form, "pageNumber", page)
            || !ParseNumber(form, "pageSize", size) || !ParseNumber(form, "categoryId", category) || page < 1
            || size < 1) {
            message = kBadParameter;
        } else {
            Json::Value all(Json::arrayValue);
            // genreId names the file; a missing one leaves an empty list to page through.
            if (!LoadData("effects/" + std::to_string(number) + ".json", all, error) && error != "missing")
                response.status = 500;
            std::string categoryName;
            // Category -1 takes every item. Otherwise its name is found by comparing each id as
            // text with the number, e.g. "7"; an unknown id leaves the name empty, and nothing
            // matches.
            if (category != -1) {
                Json::Value categories;
                std::string ignored;
                if (LoadData("effect-categories.json", categories, ignored)) {
                    for (const Json::Value& c : categories)
                        if (c.isObject() && c["id"].asString() == std::to_string(category))
                            categoryName = c["categoryName"].asString();
                }
            }
            Json::Value matching(Json::arrayValue);
            for (const Json::Value& item : all) {
                if (category == -1
                    || (item.isObject() && !categoryName.empty() && item["categoryName"].asString() == categoryName))
                    matching.append(item);
            }
            // Page 2 of size 10 takes matches 10 to 19; a page past the end gives empty data.
            long first = (page - 1) * size;
            for (long i = first; i < static_cast<long>(matching.size()) && i < first + size; ++i)
                data.append(matching[static_cast<Json::ArrayIndex>(i)]);
        }
    } else if (endpoint == "/api/sound/getCategoryList.json") {
        // token and type only need to be present; their values are not looked at.
        if (!form.count("token") || !form.count("type"))
            message = kBadParameter;
        else if (!LoadData("effect-categories.json", data, error) && error != "missing")
            response.status = 500;
    } else if (endpoint == "/api/sound/getParamList.json") {
        if (!form.count("token") || !ParseNumber(form, "genreId", number))
            message = kBadParameter;
        else if (!LoadData("param-groups/" + std::to_string(number) + ".json", data, error) && error != "missing")
            response.status = 500;
    } else {
        // The error handler then keeps this body and does not log the request again.
        response.status = 404;
        response.set_content("no such endpoint\n", "text/plain");
        Finish(logNumber, response.status);
        return;
    }
    if (response.status == 500) {
        // Only the 500 case prints the loader's message, on standard error; the client gets a
        // plain text body.
        std::cerr << "vyaudio-cloud: " << error << std::endl;
        response.set_content("content error\n", "text/plain");
        Finish(logNumber, response.status);
        return;
    }

    std::string host = request.get_header_value("Host");
    // The Host header supplies host and port, so links point back at the port the client used.
    ReplaceServerMarker(data, "http://" + host);
    // A fault message replaces "ok", and also a bad-parameter or unknown-category message.
    if (faulty && !m_faults.message.empty())
        message = m_faults.message;
    Json::Value root(Json::objectValue);
    root["message"] = message;
    root["data"] = data;
    std::string text = WriteJson(root);
    // Spaces go before the final '}', so the padded reply stays valid JSON: a 20-byte reply padded
    // to 30 gets 10 spaces. A reply already that long is left as it is.
    if (faulty && m_faults.replySize > text.size())
        text.insert(text.size() - 1, m_faults.replySize - text.size(), ' ');
    // The cut comes after the padding, so a padded reply is cut to half its padded size.
    if (faulty && m_faults.brokenJson)
        text.resize(text.size() / 2);
    response.status = 200;
    response.set_content(text, kJsonType);
    Finish(logNumber, response.status);
}

void CCloudService::HandleFile(const httplib::Request& request, httplib::Response& response)
{
    std::string relative = request.path.substr(std::string(kFilesPrefix).size());
    int64_t logNumber = Record(request);
    bool faulty = FaultsApply(request.path, request.body);
    if (faulty)
        Pause(m_faults.delayMs);
    if (faulty && m_faults.status != 0) {
        response.status = m_faults.status;
        response.set_content("fault injected\n", "text/plain");
        Finish(logNumber, response.status);
        return;
    }
    std::string path = m_content + "/files/" + relative;
    struct stat info { };
    // Files are sent from disk as they are read: a huge (even sparse) file
    // costs the service no memory.
    std::shared_ptr<int> fd;
    // Only a safe relative path to an existing regular file is opened; anything else, including a
    // directory, gets 404.
    if (SafeRelativePath(relative) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // The descriptor is shared by every copy of the provider and closed when the last copy is
        // released.
        const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (opened >= 0)
            fd = std::shared_ptr<int>(new int(opened), [](int* p) {
                ::close(*p);
                delete p;
            });
    }
    if (!fd) {
        response.status = 404;
        response.set_content("no such file\n", "text/plain");
        Finish(logNumber, response.status);
        return;
    }
    std::string type = "application/octet-stream";
    if (relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".mp3") == 0)
        type = "audio/mpeg";
    response.status = 200;
    // The 200 is logged before any byte is sent, so the log shows 200 even when the transfer is
    // cut off.
    Finish(logNumber, response.status);
    const int trickle = faulty ? m_faults.trickleMs : 0;
    const size_t size = static_cast<size_t>(info.st_size);
    // Pauses between pieces but not before the first, and gives up when the service is stopping.
    // pread at the offset needs no shared file position. A failed read, an early end of file or a
    // failed sink write returns false and ends the transfer.
    auto provide = [this, fd, trickle, size](size_t offset, size_t length, httplib::DataSink& sink) {
        if (trickle > 0 && offset > 0)
            Pause(trickle);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_stopping)
                return false;
        }
        if (offset >= size) {
            sink.done();
            return true;
        }
        char buffer[kFileChunk];
        // A piece is never larger than asked, than 1 KB while trickling, or than what is left of
        // the size stat gave.
        const size_t want = std::min({ length, trickle > 0 ? kTrickleChunk : kFileChunk, size - offset });
        const ssize_t got = ::pread(*fd, buffer, want, static_cast<off_t>(offset));
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
    };
    // The chunked provider is given no length, so it asks for kFileChunk each time and ends
    // through sink.done once the offset reaches the size.
    if (faulty && m_faults.noLength)
        response.set_chunked_content_provider(
            type, [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, kFileChunk, sink); });
    else
        response.set_content_provider(size, type, provide);
}
