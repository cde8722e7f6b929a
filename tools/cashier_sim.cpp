// cashier-sim: a stand-in for the venue's cashier server, for installers and tests.
//
//   cashier-sim [--address A] [--port P] [--rooms FILE] [--token T] [--errcode N]
//               [--reject-unknown-token] [--delay MS] [--split] [--split-gap MS]
//               [--close-after] [--hang] [--refuse] [--trickle MS] [--cut-at N]
//               [--flood N] [--random N] [--chunked N] [--gzip] [--redirect]
//               [--fault-for MS] [--demo SECONDS]
//
// Answers POST .../gettoken with a token and POST .../vkgetallroomstateinfo with
// the rooms of FILE (one room a line: name, blank, state), re-read on every
// request. Prints every request it receives. Modes:
//   --hang          accept connections, never answer
//   --refuse        listen on nothing, so connections are refused
//   --delay MS      answer MS milliseconds after the request is complete
//   --split         send the answer in two parts (cut inside a UTF-8 character
//                   when there is one), --split-gap MS apart (default 50)
//   --close-after   close the connection right after answering
//   --errcode N     report error code N in room-state answers
//   --reject-unknown-token  answer error code 40001 to a token it did not give
//   --trickle MS    send the answer one byte every MS milliseconds
//   --cut-at N      send the first N bytes of the answer, then close
//   --flood N       answer with a body of N bytes of room objects
//   --random N      answer with N random bytes, then close
//   --chunked N     send the body in chunks of N bytes (Transfer-Encoding: chunked),
//                   each chunk in a write of its own, as a proxy may
//   --gzip          send the body compressed (Content-Encoding: gzip)
//   --redirect      answer every request with a redirect to a login page
//   --fault-for MS  the modes above (and --errcode) last MS milliseconds from the
//                   start; then every open connection is closed, as a restarted
//                   server would, and requests are answered normally
//   --demo SECONDS  every SECONDS seconds move one room of FILE (in turn) to the
//                   next of the states FILE held at the start, and write FILE back
// SIGTERM or SIGINT ends it with exit status 0.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;

struct Options {
    std::string address = "127.0.0.1";
    int port = 9081;
    std::string roomsFile;
    std::string token = "0123456789abcdef0123456789abcdef";
    std::string errcode = "0";
    bool rejectUnknownToken = false;
    int delayMs = 0;
    bool split = false;
    int splitGapMs = 50;
    bool closeAfter = false;
    bool hang = false;
    bool refuse = false;
    int trickleMs = 0;
    long cutAt = -1;
    long floodBytes = 0;
    long randomBytes = 0;
    long chunkBytes = 0;
    bool gzip = false;
    bool redirect = false;
    int faultForMs = -1; // the modes last for ever
    int demoSeconds = 0;
};

using Clock = std::chrono::steady_clock;
Clock::time_point faultEnds = Clock::time_point::max(); // max: the faults last for ever
bool faultOverSaid = false;

bool faultNow() {
    return Clock::now() < faultEnds;
}

void log(const std::string& text) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    std::printf("[%lld.%03lld] %s\n", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000), text.c_str());
    std::fflush(stdout);
}

const char* const kUsage =
    "usage: cashier-sim [--address A] [--port P] [--rooms FILE] [--token T] [--errcode N]\n"
    "                   [--reject-unknown-token] [--delay MS] [--split] [--split-gap MS]\n"
    "                   [--close-after] [--hang] [--refuse] [--trickle MS] [--cut-at N]\n"
    "                   [--flood N] [--random N] [--chunked N] [--gzip] [--redirect]\n"
    "                   [--fault-for MS] [--demo SECONDS]\n"
    "Stands in for the cashier server on A:P (default 127.0.0.1:9081). FILE holds one\n"
    "room a line, its name, a blank and its state, and is read again for every request.\n"
    "With --demo the rooms change by themselves: every SECONDS seconds one room of FILE,\n"
    "in turn, moves to the next state that FILE held at the start.\n"
    "Faults: --hang never answers, --refuse listens on nothing, --trickle sends one byte\n"
    "every MS ms, --cut-at closes after N bytes, --flood sends a body of N bytes, --random\n"
    "sends N random bytes, --chunked sends the body in chunks of N bytes, --gzip\n"
    "compressed, --redirect answers with a redirect; with --fault-for they (and\n"
    "--errcode) end after MS ms.\n";

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    const std::map<std::string, std::string*> texts{{"--address", &o.address},
                                                    {"--rooms", &o.roomsFile},
                                                    {"--token", &o.token},
                                                    {"--errcode", &o.errcode}};
    const std::map<std::string, int*> numbers{
        {"--port", &o.port},         {"--delay", &o.delayMs},        {"--split-gap", &o.splitGapMs},
        {"--trickle", &o.trickleMs}, {"--fault-for", &o.faultForMs}, {"--demo", &o.demoSeconds}};
    const std::map<std::string, long*> sizes{{"--cut-at", &o.cutAt},
                                             {"--flood", &o.floodBytes},
                                             {"--random", &o.randomBytes},
                                             {"--chunked", &o.chunkBytes}};
    const std::map<std::string, bool*> switches{{"--reject-unknown-token", &o.rejectUnknownToken},
                                                {"--split", &o.split},
                                                {"--close-after", &o.closeAfter},
                                                {"--hang", &o.hang},
                                                {"--refuse", &o.refuse},
                                                {"--gzip", &o.gzip},
                                                {"--redirect", &o.redirect}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (const auto sw = switches.find(arg); sw != switches.end()) {
            *sw->second = true;
        } else if (const auto text = texts.find(arg); text != texts.end() && hasValue) {
            *text->second = argv[++i];
        } else if (const auto number = numbers.find(arg); number != numbers.end() && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            ok = end != argv[i] && *end == '\0' && value >= 0 && value <= 3'600'000;
            *number->second = static_cast<int>(value);
        } else if (const auto size = sizes.find(arg); size != sizes.end() && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            ok = end != argv[i] && *end == '\0' && value >= 0 && value <= (1L << 30);
            *size->second = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "cashier-sim: bad or incomplete option %s\n%s", arg.c_str(),
                         kUsage);
            return std::nullopt;
        }
    }
    if (o.demoSeconds > 0 && o.roomsFile.empty()) {
        std::fprintf(stderr, "cashier-sim: --demo needs --rooms FILE\n%s", kUsage);
        return std::nullopt;
    }
    return o;
}

struct Room {
    std::string name;
    std::string state;
};

// The rooms of the file: one a line, the name, a blank and the state.
std::vector<Room> readRooms(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::vector<Room> rooms;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto cut = line.find_last_of(" \t");
        if (cut == std::string::npos || cut == 0)
            continue;
        rooms.push_back(
            {line.substr(0, line.find_last_not_of(" \t", cut) + 1), line.substr(cut + 1)});
    }
    return rooms;
}

std::string roomsJson(const std::string& file) {
    std::string json;
    int id = 0;
    for (const Room& room : readRooms(file)) {
        if (!json.empty())
            json += ',';
        // One other member stands between the name and the state, as the client expects.
        json += "{\"roomname\":\"" + room.name + "\",\"roomid\":\"" + std::to_string(++id) +
                "\",\"roomstatus\":" + room.state + "}";
    }
    return json;
}

std::string tokenIn(const std::string& body) {
    const std::string marker = "\"access_token\":\"";
    const auto start = body.find(marker);
    if (start == std::string::npos)
        return {};
    const auto from = start + marker.size();
    const auto end = body.find('"', from);
    return body.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string answerBody(const Options& o, const std::string& requestLine, const std::string& body) {
    if (requestLine.find("/gettoken") != std::string::npos)
        return "{\"errcode\":0,\"accesstoken\":\"" + o.token + "\",\"expires\":7200}";
    if (requestLine.find("/vkgetallroomstateinfo") != std::string::npos) {
        if (o.rejectUnknownToken && tokenIn(body) != o.token)
            return "{\"errcode\":40001,\"errmsg\":\"invalid token\"}";
        return "{\"errcode\":" + (faultNow() ? o.errcode : std::string("0")) +
               ",\"errmsg\":\"ok\",\"data\":[" + roomsJson(o.roomsFile) + "]}";
    }
    return "{\"errcode\":404,\"errmsg\":\"unknown request\"}";
}

const std::string kJsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\n";

std::string httpAnswer(const std::string& body) {
    return kJsonHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The body in chunks of `size` bytes, each after a line with its size in hex; the
// pieces are sent one by one.
std::vector<std::string> chunkedAnswer(const std::string& body, std::size_t size) {
    std::vector<std::string> pieces{kJsonHead + "Transfer-Encoding: chunked\r\n\r\n"};
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string chunk = body.substr(at, size);
        char sizeLine[32];
        std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", chunk.size());
        pieces.push_back(sizeLine + chunk + "\r\n");
    }
    pieces.push_back("0\r\n\r\n");
    return pieces;
}

std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A real gzip stream of `bytes`, made of stored (uncompressed) deflate blocks: any
// gzip reader unpacks it, and no compression library is needed.
std::string gzipOf(const std::string& bytes) {
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    constexpr std::size_t kLargestBlock = 65535;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(kLargestBlock, bytes.size() - at);
        out += static_cast<char>(at + size == bytes.size() ? 1 : 0);
        appendLittleEndian(out, static_cast<std::uint32_t>(size), 2);
        appendLittleEndian(out, static_cast<std::uint32_t>(~size & 0xFFFF), 2);
        out += bytes.substr(at, size);
        at += size;
    } while (at < bytes.size());
    appendLittleEndian(out, crc32Of(bytes), 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(bytes.size()), 4);
    return out;
}

std::string gzipAnswer(const std::string& body) {
    const std::string packed = gzipOf(body);
    return kJsonHead +
           "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) +
           "\r\n\r\n" + packed;
}

// What a proxy in front of a server that wants a login sends.
std::string redirectAnswer(const Options& o) {
    const std::string page = "<html><body><a href=\"/login\">Moved</a></body></html>";
    return "HTTP/1.1 302 Found\r\nLocation: http://" + o.address + ":" + std::to_string(o.port) +
           "/login\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\n\r\n" + page;
}

// Size of a complete request in `buffer` (headers and body), or 0 while incomplete.
std::size_t completeRequestSize(const std::string& buffer) {
    const auto headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    std::size_t length = 0;
    std::istringstream headers(buffer.substr(0, headerEnd));
    std::string line;
    while (std::getline(headers, line)) {
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("content-length:", 0) == 0)
            length = std::strtoul(line.c_str() + 15, nullptr, 10);
    }
    const std::size_t total = headerEnd + 4 + length;
    return buffer.size() >= total ? total : 0;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Where to cut an answer in two: inside the first multi-byte UTF-8 character of the
// body if there is one, else in the middle.
std::size_t splitPoint(const std::string& answer) {
    const auto bodyStart = answer.find("\r\n\r\n");
    for (std::size_t i = bodyStart == std::string::npos ? 0 : bodyStart; i < answer.size(); ++i) {
        if ((static_cast<unsigned char>(answer[i]) & 0xC0) == 0xC0)
            return i + 1;
    }
    return answer.size() / 2;
}

// One byte every `gapMs` until the answer is sent, the client is gone or the fault
// is over.
void trickle(int fd, const std::string& text, int gapMs) {
    for (std::size_t at = 0; at < text.size() && faultNow(); ++at) {
        if (!sendAll(fd, text.substr(at, 1)))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

// A status line, headers and a body of `bytes` bytes made of room objects, sent
// piece by piece so that the simulator itself stays small.
void flood(int fd, long bytes) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json;charset=UTF-8\r\nContent-Length: " +
        std::to_string(bytes) + "\r\n\r\n";
    if (!sendAll(fd, head))
        return;
    std::string piece;
    while (piece.size() < 64 * 1024)
        piece += "{\"roomname\":\"101\",\"roomid\":\"1\",\"roomstatus\":2},";
    for (long left = bytes; left > 0;) {
        const auto size = static_cast<std::size_t>(std::min<long>(left, piece.size()));
        if (!sendAll(fd, piece.substr(0, size)))
            return;
        left -= static_cast<long>(size);
    }
}

std::string randomBytes(long count) {
    static std::mt19937 random(std::random_device{}());
    std::string bytes(static_cast<std::size_t>(count), '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Sends the answer the way the options say; true when the connection is to be
// closed afterwards.
bool answer(const Options& o, int fd, const std::string& request) {
    const std::string requestLine = request.substr(0, request.find("\r\n"));
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    log("request: " + requestLine + " body: " + body);
    if (o.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
    const std::string json = answerBody(o, requestLine, body);
    const std::string text = httpAnswer(json);
    const bool fault = faultNow();
    if (fault && o.chunkBytes > 0) {
        for (const std::string& piece : chunkedAnswer(json, static_cast<std::size_t>(o.chunkBytes)))
            sendAll(fd, piece);
        log("answered in chunks of " + std::to_string(o.chunkBytes) + " bytes");
        return o.closeAfter;
    }
    if (fault && o.gzip) {
        sendAll(fd, gzipAnswer(json));
        log("answered compressed");
        return o.closeAfter;
    }
    if (fault && o.redirect) {
        sendAll(fd, redirectAnswer(o));
        log("answered with a redirect");
        return o.closeAfter;
    }
    if (fault && o.randomBytes > 0) {
        sendAll(fd, randomBytes(o.randomBytes));
        log("sent " + std::to_string(o.randomBytes) + " random bytes");
        return true;
    }
    if (fault && o.floodBytes > 0) {
        flood(fd, o.floodBytes);
        log("flood ended");
        return true;
    }
    if (fault && o.cutAt >= 0) {
        sendAll(fd, text.substr(0, static_cast<std::size_t>(o.cutAt)));
        log("cut the answer after " + std::to_string(o.cutAt) + " bytes");
        return true;
    }
    if (fault && o.trickleMs > 0) {
        trickle(fd, text, o.trickleMs);
        log("trickle ended");
        return true;
    }
    if (o.split) {
        const std::size_t cut = splitPoint(text);
        sendAll(fd, text.substr(0, cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(o.splitGapMs));
        sendAll(fd, text.substr(cut));
    } else {
        sendAll(fd, text);
    }
    log("answered " + std::to_string(text.size()) + " bytes");
    return o.closeAfter;
}

int listenOn(const Options& o) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (::inet_pton(AF_INET, o.address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "cashier-sim: cannot listen on %s:%d: %s\n", o.address.c_str(), o.port,
                     std::strerror(errno));
        return -1;
    }
    return fd;
}

// The demonstration's rooms that change by themselves: at each step one room of
// the file, in turn, moves to the next of the states the file held at the start,
// and the file is written back, so that the next answer reports it.
class DemoRooms {
  public:
    DemoRooms(const std::string& file, int periodSeconds)
        : file(file), period(std::chrono::seconds(periodSeconds)), nextStep(Clock::now() + period) {
        for (const Room& room : readRooms(file))
            states.push_back(room.state);
        std::sort(states.begin(), states.end(), [](const std::string& a, const std::string& b) {
            return std::atoi(a.c_str()) < std::atoi(b.c_str());
        });
        states.erase(std::unique(states.begin(), states.end()), states.end());
    }

    // Milliseconds until the next step is due (0 when it is).
    int msUntilNextStep() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextStep - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    }

    void stepWhenDue() {
        if (msUntilNextStep() > 0)
            return;
        nextStep += period;
        std::vector<Room> rooms = readRooms(file);
        if (rooms.empty() || states.size() < 2)
            return;
        Room& room = rooms[turn++ % rooms.size()];
        const auto current = std::find(states.begin(), states.end(), room.state);
        const std::string next = current == states.end() || current + 1 == states.end()
                                     ? states.front()
                                     : *(current + 1);
        log("demo: room " + room.name + " state " + room.state + " -> " + next);
        room.state = next;
        writeRooms(rooms);
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Through a temporary file and a rename, so that a request never reads half a file.
    void writeRooms(const std::vector<Room>& rooms) const {
        const std::string temporary = file + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            for (const Room& room : rooms)
                out << room.name << ' ' << room.state << '\n';
        }
        if (std::rename(temporary.c_str(), file.c_str()) != 0)
            log("demo: cannot write " + file + ": " + std::strerror(errno));
    }

    std::string file;
    Clock::duration period;
    Clock::time_point nextStep;
    std::vector<std::string> states;
    std::size_t turn = 0;
};

} // namespace

int main(int argc, char** argv) {
    const auto parsed = parseOptions(argc, argv);
    if (!parsed)
        return 2;
    const Options& o = *parsed;
    std::signal(SIGPIPE, SIG_IGN);
    // Stopped by a terminal or a service manager: an orderly end, not a failure.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    std::signal(SIGINT, [](int) { std::_Exit(0); });
    if (o.faultForMs >= 0)
        faultEnds = Clock::now() + std::chrono::milliseconds(o.faultForMs);
    if (o.refuse) {
        log("refusing connections (listening on nothing)");
        while (faultNow())
            std::this_thread::sleep_until(
                std::min(faultEnds, Clock::now() + std::chrono::seconds(1)));
        faultOverSaid = true;
        log("fault over");
    }
    const int listener = listenOn(o);
    if (listener < 0)
        return 1;
    log("listening on " + o.address + ":" + std::to_string(o.port));
    std::optional<DemoRooms> demo;
    if (o.demoSeconds > 0)
        demo.emplace(o.roomsFile, o.demoSeconds);

    std::map<int, std::string> clients; // descriptor -> bytes received so far
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto& [fd, _] : clients)
            fds.push_back({fd, POLLIN, 0});
        const bool faultPending = faultEnds != Clock::time_point::max() && !faultOverSaid;
        const auto untilFaultEnds =
            std::chrono::ceil<std::chrono::milliseconds>(faultEnds - Clock::now());
        int timeoutMs =
            faultPending ? static_cast<int>(std::max<long long>(untilFaultEnds.count(), 0)) : -1;
        if (demo)
            timeoutMs = timeoutMs < 0 ? demo->msUntilNextStep()
                                      : std::min(timeoutMs, demo->msUntilNextStep());
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            return 1;
        if (demo)
            demo->stepWhenDue();
        if (faultPending && !faultNow()) {
            faultOverSaid = true;
            log("fault over: closing " + std::to_string(clients.size()) + " connections");
            for (const auto& [fd, _] : clients)
                ::close(fd);
            clients.clear();
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients[fd];
                log("connection accepted");
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            std::string& buffer = clients[fd];
            if (n > 0)
                buffer.append(chunk, static_cast<std::size_t>(n));
            const std::size_t size = n > 0 ? completeRequestSize(buffer) : 0;
            bool closeNow = n <= 0 || buffer.size() > kMaxRequestBytes;
            if (size > 0 && !(o.hang && faultNow())) {
                closeNow = answer(o, fd, buffer.substr(0, size)) || closeNow;
                buffer.erase(0, size);
            }
            if (closeNow) {
                log(n <= 0 ? "connection closed by the client" : "closing the connection");
                ::close(fd);
                clients.erase(fd);
            }
        }
    }
}
