// The loopback listener under abuse over real sockets: idle connections, clients that trickle a
// byte a second, a request line of megabytes, binary garbage and connections reset in the middle
// of a line, all before the real redirect. The redirect is still answered while the abusers hold
// on, the listener never holds more than one connection at a time, and the port is free once the
// wait has ended.
#include "lib/answer_page.hpp"
#include "lib/loopback_listener.hpp"
#include "support/listener_client.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <latch>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace test_support;

constexpr std::string_view abuse_state = "YWJ1c2Utb2YtdGhlLWxpc3RlbmVyLTAx";

// The socket inodes of this process's open descriptors.
std::set<std::string> own_socket_inodes() {
  std::set<std::string> inodes;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return inodes;
  while (const dirent* entry = ::readdir(folder)) {
    char target[256];
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string link(target, static_cast<std::size_t>(length));
    if (link.starts_with("socket:[")) inodes.insert(link.substr(8, link.size() - 9));
  }
  ::closedir(folder);
  return inodes;
}

// How many connections to the port this process has accepted and still holds open: the
// server-side ends (local port = the listener's) of established connections whose socket is one
// of our descriptors. Connections still waiting in the backlog belong to no descriptor. The kernel
// may list one socket twice when the table changes while it is read in pieces, so sockets are
// counted by inode, not by line.
int held_connections(std::uint16_t port) {
  const auto ours = own_socket_inodes();
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // heading
  std::set<std::string> held;
  char local_port[8];
  std::snprintf(local_port, sizeof local_port, "%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, tcp_state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> tcp_state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (tcp_state != "01") continue;  // established
    if (local.substr(local.find(':') + 1) != local_port) continue;
    if (ours.contains(inode)) held.insert(inode);
  }
  return static_cast<int>(held.size());
}

TEST(ListenerUnderAbuse, TheRealRedirectIsStillServedPromptly) {
  auto started = start_listener();
  ASSERT_TRUE(started.has_value());
  const std::uint16_t port = started->port();
  std::atomic<bool> stop{false};
  // Limits far longer than the test: a listener that made the redirect wait until the abusers' time
  // ran out would never answer it. Only giving up on a client as soon as another one waits gets
  // the redirect its turn.
  const WaitLimits unending{.deadline = 1h, .receive_timeout = 1h, .connection_limit = 1h};
  auto result =
      std::async(std::launch::async, [listener = std::move(*started), &stop, unending]() mutable {
        return wait_for_code(std::move(listener), abuse_state, stop, unending);
      });

  std::atomic<bool> done{false};
  std::atomic<int> most_held{0};
  std::thread watcher([&] {
    while (!done) {
      most_held = std::max(most_held.load(), held_connections(port));
      std::this_thread::sleep_for(20ms);
    }
  });

  std::vector<OwnedSocket> idle;
  for (int i = 0; i < 20; ++i)
    idle.push_back(connect_to(port));

  // Every abuser has connected and sent its first bytes before the browser connects, so that the
  // redirect queues behind all of them however slowly their threads get going.
  constexpr int abuser_count = 3 + 1 + 5 + 3;
  std::latch abusing(abuser_count);
  std::vector<std::thread> abusers;
  for (int i = 0; i < 3; ++i) {
    abusers.emplace_back([&] {
      const OwnedSocket trickling = connect_to(port);
      bool open = send_text(trickling, "GET /callback?state=");
      abusing.count_down();
      while (open && !done) {
        open = send_text(trickling, "a");
        std::this_thread::sleep_for(1s);
      }
    });
  }
  abusers.emplace_back([&] {
    const OwnedSocket flooding = connect_to(port);
    const std::string chunk(64 * 1024, 'x');
    bool open = send_text(flooding, "GET /callback?code=");
    abusing.count_down();
    for (int i = 0; open && i < 64 && !done; ++i)  // up to 4 MiB, no line feed
      open = send_text(flooding, chunk);
  });
  for (int i = 0; i < 5; ++i) {
    abusers.emplace_back([&, i] {
      std::mt19937 random(static_cast<unsigned>(i));
      std::string garbage(4096, '\0');
      for (char& c : garbage)
        c = static_cast<char>(random());
      const OwnedSocket noisy = connect_to(port);
      send_text(noisy, garbage);
      abusing.count_down();
      (void)read_to_end(noisy, 10s);
    });
  }
  for (int i = 0; i < 3; ++i) {
    abusers.emplace_back([&] {
      OwnedSocket resetting = connect_to(port);
      send_text(resetting, "GET /callback?state=");
      abusing.count_down();
      std::this_thread::sleep_for(100ms);
      // A zero linger turns the close into a reset.
      const linger abrupt{1, 0};
      ::setsockopt(resetting.get(), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    });
  }
  abusing.wait();

  const auto arrival = Clock::now();
  const OwnedSocket browser = connect_to(port);
  ASSERT_TRUE(browser.is_open());
  send_text(browser, "GET /callback?state=" + std::string(abuse_state) +
                         "&code=real-Code_1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Only a listener that waits on the abusers keeps the page back this long (it takes seconds
  // otherwise, even on a loaded machine); the test then ends the wait and lets the abusers go, so
  // that it fails rather than hangs.
  const std::string page = read_to_end(browser, 300s);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - arrival);
  if (page.empty()) stop = true;
  done = true;
  idle.clear();
  for (auto& abuser : abusers)
    abuser.join();
  watcher.join();
  const auto outcome = result.get();

  EXPECT_EQ(page, http_answer(200, "You are signed in",
                              "Go back to Velnor CLI. You can close this tab."));
  EXPECT_EQ(outcome, "real-Code_1");
  std::printf("[ figures  ] redirect answered %lld ms after it arrived, behind %zu abusers\n",
              static_cast<long long>(waited.count()), abusers.size() + 20);
  EXPECT_LE(most_held.load(), 1);
  EXPECT_FALSE(connect_to(port).is_open());
}

// Clients that send a whole request line and then keep trickling a byte every 0.3 s: once answered,
// each is drained only briefly, and not at all while others wait, so that a queue of them cannot
// hold the real redirect for the listener's whole deadline.
TEST(ListenerUnderAbuse, TricklingAfterTheAnswerDoesNotHoldTheRedirect) {
  for (const int clients : {4, 120}) {
    auto started = start_listener();
    ASSERT_TRUE(started.has_value());
    const std::uint16_t port = started->port();
    std::atomic<bool> stop{false};
    // Limits far longer than the test, as above: a listener that drained each trickler until its
    // connection's time ran out would never get to the redirect.
    const WaitLimits unending{.deadline = 1h, .receive_timeout = 1h, .connection_limit = 1h};
    auto result =
        std::async(std::launch::async, [listener = std::move(*started), &stop, unending]() mutable {
          return wait_for_code(std::move(listener), abuse_state, stop, unending);
        });
    std::atomic<bool> done{false};
    std::atomic<int> connected{0};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < clients; ++i) {
      tricklers.emplace_back([&] {
        const OwnedSocket trickling = connect_to(port);
        bool open = send_text(trickling, "GET /elsewhere HTTP/1.1\r\n");
        ++connected;
        while (open && !done) {
          std::this_thread::sleep_for(300ms);
          open = send_text(trickling, "a");
        }
      });
    }
    while (connected < clients)
      std::this_thread::sleep_for(10ms);

    const auto arrival = Clock::now();
    const OwnedSocket browser = connect_to(port);
    ASSERT_TRUE(browser.is_open());
    send_text(browser, "GET /callback?state=" + std::string(abuse_state) +
                           "&code=real-Code_2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // As above, a page kept back this long fails the test rather than hanging it.
    const std::string page = read_to_end(browser, 300s);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - arrival);
    if (page.empty()) stop = true;
    done = true;
    for (auto& trickler : tricklers)
      trickler.join();
    const auto outcome = result.get();

    EXPECT_EQ(outcome, "real-Code_2") << clients;
    EXPECT_NE(page.find("You are signed in"), std::string::npos) << clients;
    std::printf("[ figures  ] redirect answered %lld ms after it arrived, behind %d tricklers\n",
                static_cast<long long>(waited.count()), clients);
  }
}

}  // namespace
}  // namespace desktopauth
