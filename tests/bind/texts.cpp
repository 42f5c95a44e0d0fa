// Probes of the shared number texts and the JSON writer.
#include <cmath>
#include <string>
#include <vector>

#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"
#include "probes.hpp"

namespace bt {

using kinetra::bind::Module;
using kinetra::text::format;

// Exposes the number formatting, padding and JSON helpers as functions of plain values, so their
// exact output can be compared from Python. The 32-bit variants are separate because a double
// parameter would select a different overload. The JSON documents go through a Writer whose
// containers are closed in reverse order of opening, with take() called last to get the text.
void add_texts(Module& m) {
  namespace text = kinetra::text;
  m.add_function("t_display(x)", "", [](double x) { return text::display(x); });
  m.add_function("t_display_f32(x)", "", [](float x) { return text::display(x); });
  m.add_function("t_fixed(x, n)", "", [](double x, uint8_t n) { return text::fixed(x, n); });
  m.add_function("t_debug(x)", "", [](double x) { return text::debug(x); });
  m.add_function("t_list(x)", "", [](std::vector<double> x) { return text::list(x); });
  m.add_function("t_format(fmt, x)", "", [](std::string f, double x) { return format(f, x); });
  m.add_function("t_format_f32(fmt, x)", "", [](std::string f, float x) { return format(f, x); });
  m.add_function("t_format_all(fmt, f, i, u, b, s, v)", "",
                 [](std::string fmt, double f, int64_t i, uint64_t u, bool b, std::string s,
                    std::vector<double> v) { return format(fmt, f, i, u, b, s, v); });
  m.add_function("t_pad(s, width, align)", "", [](std::string s, size_t w, std::string a) {
    // Text other than < or > means centred, the empty string included.
    text::Align al = a == "<"   ? text::Align::Left
                     : a == ">" ? text::Align::Right
                                : text::Align::Center;
    return text::pad(s, w, al);
  });
  m.add_function("j_number(x)", "", [](double x) { return text::json_number(x); });
  m.add_function("j_number_f32(x)", "", [](float x) { return text::json_number(x); });
  m.add_function("j_quote(s)", "", [](std::string s) { return kinetra::json::quote(s); });
  m.add_function("j_array(values, pretty)", "", [](std::vector<double> v, bool pretty) {
    kinetra::json::Writer w(pretty);
    w.array(v);
    return w.take();
  });
  // One document with every kind of value, nesting and empty containers.
  m.add_function("j_doc(pretty)", "", [](bool pretty) {
    kinetra::json::Writer w(pretty);
    w.begin_object();
    // The quotes and the newline must be escaped in a JSON string.
    w.key("name").value("a \"b\"\n");
    // This is the largest uint64_t. Passing through a double would round it up to
    // 18446744073709551616.
    w.key("n").value(uint64_t{18446744073709551615u});
    w.key("i").value(int64_t{-3});
    w.key("x").value(0.5);
    // Widened to double, 0.1f is about 0.1000000015, so a separate call keeps it a 32-bit number.
    w.key("f").value_f32(0.1f);
    w.key("ok").value(true);
    w.key("none").null();
    w.key("empty").begin_array().end_array();
    w.key("obj").begin_object().end_object();
    w.key("rows").begin_array();
    w.begin_array().value(1.0).value(1e16).end_array();
    // JSON has no NaN literal, so this shows what the writer puts in its place.
    w.begin_object().key("k").value(std::nan("")).end_object();
    w.end_array();
    // The argument is already JSON text, and value() would take it as a string.
    w.key("raw").raw("[1,2]");
    w.end_object();
    return w.take();
  });
}
}  // namespace bt
