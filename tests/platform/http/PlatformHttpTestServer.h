#pragma once

// A small web server for tests: plain HTTP on 127.0.0.1, an ephemeral port,
// one thread per connection. Each request is recorded, then handed to the
// test's handler, whose answer is sent byte for byte as the reply (so tests
// can send hostile replies), and the connection is closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <strings.h>

class PlatformHttpTestServer
{
public:
    struct Request
    {
        std::string m_method;
        std::string m_path;
        std::vector<std::pair<std::string, std::string>> m_headers;  // in the order sent
        std::string m_body;

        // The first header of that name (case-insensitive); empty when absent.
        std::string Header(const char* name) const
        {
            for (const auto& header : m_headers)
                if (strcasecmp(header.first.c_str(), name) == 0)
                    return header.second;
            return {};
        }
        bool HasHeader(const char* name) const
        {
            for (const auto& header : m_headers)
                if (strcasecmp(header.first.c_str(), name) == 0)
                    return true;
            return false;
        }
        // Header names in order, without the transport's own.
        std::vector<std::string> CallerHeaderNames() const
        {
            std::vector<std::string> names;
            for (const auto& header : m_headers)
                if (strcasecmp(header.first.c_str(), "Host") != 0 &&
                    strcasecmp(header.first.c_str(), "User-Agent") != 0 &&
                    strcasecmp(header.first.c_str(), "Content-Length") != 0)
                    names.push_back(header.first);
            return names;
        }
    };

    // Answers with the reply's raw bytes.
    using Handler = std::function<std::string(const Request&)>;

    explicit PlatformHttpTestServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 256);
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~PlatformHttpTestServer()
    {
        m_stopping.store(true);
        m_acceptor.join();
        close(m_listener);
        std::list<Connection> connections;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            connections.swap(m_connections);
        }
        for (Connection& connection : connections)
            connection.m_thread.join();
    }

    uint16_t Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    size_t RequestCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests.size();
    }
    // A server that answers many thousands of requests (a benchmark's) keeps
    // no record of them: the records would pile up for the whole run, one
    // small block per request among the replies' large ones.
    void SetKeepRequests(bool keep)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_keepRequests = keep;
        if (!keep)
            std::vector<Request>().swap(m_requests);
    }

    // A whole reply: status line, the extra header lines ("Name: value\r\n"
    // each), Content-Length unless left out, the body.
    static std::string Reply(int status, const std::string& body, const std::string& extraHeaders = "",
                             bool withLength = true)
    {
        std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extraHeaders;
        if (withLength)
            reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return reply + "\r\n" + body;
    }

private:
    void AcceptLoop()
    {
        while (!m_stopping.load())
        {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, 20) <= 0)
                continue;
            const int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_lock);
            // Threads of finished connections are joined as new ones come.
            for (auto it = m_connections.begin(); it != m_connections.end();)
            {
                if (it->m_done->load())
                {
                    it->m_thread.join();
                    it = m_connections.erase(it);
                }
                else
                {
                    ++it;
                }
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            m_connections.push_back({std::thread(
                                         [this, socket, done]
                                         {
                                             Serve(socket);
                                             done->store(true);
                                         }),
                                     done});
        }
    }

    void Serve(int connection)
    {
        Request request;
        if (ReadRequest(connection, request))
        {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_keepRequests)
                    m_requests.push_back(request);
            }
            const std::string reply = m_handler(request);
            size_t sent = 0;
            while (sent < reply.size())
            {
                const ssize_t count = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += size_t(count);
            }
        }
        shutdown(connection, SHUT_WR);
        char drain[256];
        pollfd entry{connection, POLLIN, 0};
        while (poll(&entry, 1, 200) > 0 && recv(connection, drain, sizeof(drain), 0) > 0)
        {
        }
        close(connection);
    }

    static bool ReadRequest(int connection, Request& request)
    {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        {
            const ssize_t count = recv(connection, buffer, sizeof(buffer), 0);
            if (count <= 0 || data.size() > (1u << 20))
                return false;
            data.append(buffer, size_t(count));
            // Not HTTP (a TLS handshake, say): hang up at once.
            if (!(data[0] >= 'A' && data[0] <= 'Z'))
                return false;
        }
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t space1 = requestLine.find(' ');
        const size_t space2 = requestLine.find(' ', space1 + 1);
        if (space1 == std::string::npos || space2 == std::string::npos)
            return false;
        request.m_method = requestLine.substr(0, space1);
        request.m_path = requestLine.substr(space1 + 1, space2 - space1 - 1);
        size_t contentLength = 0;
        while (lineEnd != std::string::npos && lineEnd < head.size())
        {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            request.m_headers.emplace_back(line.substr(0, colon), value);
            if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0)
                contentLength = std::stoul(value);
        }
        request.m_body = data.substr(headerEnd + 4);
        while (request.m_body.size() < contentLength)
        {
            const ssize_t count = recv(connection, buffer, sizeof(buffer), 0);
            if (count <= 0)
                return false;
            request.m_body.append(buffer, size_t(count));
        }
        return true;
    }

    Handler m_handler;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    struct Connection
    {
        std::thread m_thread;
        std::shared_ptr<std::atomic<bool>> m_done;
    };

    std::mutex m_lock;
    std::list<Connection> m_connections;
    std::vector<Request> m_requests;
    bool m_keepRequests = true;
};
