// A full repaint of the main window's client area against one plain fill of a buffer of the same
// size, what writing every pixel costs. Fills are kept as plain parts, so a repaint writes only
// its texts and can come in under it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "app/main_app.h"
#include "frame/main_frame.h"
#include "graphics/font.h"
#include "graphics/painter.h"
#include "winsys/headless/headless_backend.h"

namespace {

void set_pixel_counters(benchmark::State& state, const gfx::Surface& surface) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * surface.width() * surface.height() *
                            static_cast<std::int64_t>(sizeof(gfx::Color)));
}

void plain_fill(benchmark::State& state) {
    gfx::Surface surface(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        gfx::Color* first = surface.writable(surface.rect());
        std::fill_n(first, static_cast<std::size_t>(surface.width()) * static_cast<std::size_t>(surface.height()),
                    gfx::kWhite);
        benchmark::DoNotOptimize(first);
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, surface);
}

// The content of the main window: the erase, the centred greeting, the banner and its rule.
void repaint(gfx::Surface& surface, const gfx::Font& font) {
    const gfx::Rect client = surface.rect();
    gfx::Painter painter(surface, gfx::Region(client));
    painter.fill_rect(client, gfx::kWhite);
    const std::string_view greeting = "Hello World from MFC";
    const gfx::Point centred{(client.width() - font.text_width(greeting)) / 2,
                             (client.height() - font.metrics().height) / 2};
    painter.draw_text(centred, greeting, font, gfx::kBlack, gfx::kWhite);
    painter.draw_text({30, 30}, "Vexmor Plenvarith", font, gfx::kBlack, gfx::kWhite);
    painter.draw_line({25, 50}, {260, 50}, gfx::kBlack);
}

void full_repaint(benchmark::State& state, const gfx::Font& font) {
    gfx::Surface surface(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        repaint(surface, font);
        benchmark::DoNotOptimize(surface.memory());
        benchmark::ClobberMemory();
    }
    set_pixel_counters(state, surface);
}

// The program's own paint, through the window system: invalidation, begin-paint with the erase,
// OnPaint's three items, and end-paint presenting into the headless display's copy of the window.
void program_repaint(benchmark::State& state, bool keep_presented) {
    std::string error;
    std::optional<gfx::Font> font = gfx::Font::load_system_font(error);
    winsys::HeadlessBackend::Options options;
    options.window_manager = false;
    options.screen = {4000, 3000};
    options.keep_presented = keep_presented;
    winsys::WindowSystem system(std::make_unique<winsys::HeadlessBackend>(options), std::move(*font));
    AfxWinInit(system, "", winsys::SW_SHOWNORMAL);
    auto* frame = new CMainFrame;  // deleted by its window's destruction below
    const int edge = 2 * 2;
    frame->MoveWindow(0, 0, static_cast<int>(state.range(0)) + edge, static_cast<int>(state.range(1)) + edge);
    frame->ShowWindow(winsys::SW_SHOWNORMAL);
    for (auto _ : state) {
        frame->Invalidate();
        frame->UpdateWindow();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * state.range(1) * 4);
    frame->DestroyWindow();
    AfxWinTerm();
}

void add_sizes(benchmark::internal::Benchmark* b) {
    b->Args({400, 300})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<gfx::Font> font = gfx::Font::load_system_font(error);
    if (!font) {
        std::cerr << error << '\n';
        return EXIT_FAILURE;
    }
    add_sizes(benchmark::RegisterBenchmark("plain_fill", plain_fill));
    add_sizes(benchmark::RegisterBenchmark("full_repaint", [&font](benchmark::State& state) { full_repaint(state, *font); }));
    add_sizes(benchmark::RegisterBenchmark("program_repaint", program_repaint, false));
    add_sizes(benchmark::RegisterBenchmark("program_repaint_and_present", program_repaint, true));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
