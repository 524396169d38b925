// What a browser page costs the server per message: reading its commands (the
// heartbeat comes ten times a second while a jog is held, from every page holding
// one), refusing a frame at the size limit, and writing the state message each page
// gets.
#include <benchmark/benchmark.h>

#include <string>

#include "web/web_messages.h"

namespace {

using namespace quillon::web;

void ParseFrame(benchmark::State& state, const std::string& frame) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseCommand(frame));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void BM_ParseAlive(benchmark::State& state) {
  ParseFrame(state, R"({"op":"alive"})");
}
BENCHMARK(BM_ParseAlive);

void BM_ParseJog(benchmark::State& state) {
  ParseFrame(state, R"({"op":"jog","axis":"tilt","dir":"ccw"})");
}
BENCHMARK(BM_ParseJog);

// The most a frame can make the parser do: the longest one, all of it read.
void BM_ParseLongestRefused(benchmark::State& state) {
  std::string frame = R"({"op":"alive","x":")";
  frame += std::string(kMaxCommandBytes - frame.size() - 2, 'a') + "\"}";
  ParseFrame(state, frame);
}
BENCHMARK(BM_ParseLongestRefused);

void BM_StateMessage(benchmark::State& state) {
  WebView view;
  for (WebAxis* a : {&view.pan, &view.tilt}) {
    a->position = 123.5;
    a->limitsKnown = true;
    a->ccwLimit = 25;
    a->cwLimit = 990;
    a->speedText = "5.0";
  }
  view.device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  view.clients = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StateMessage(view));
  }
}
BENCHMARK(BM_StateMessage);

}  // namespace

BENCHMARK_MAIN();
