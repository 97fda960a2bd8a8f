/*
 * Reads and writes the sealed journal format: a header line, one text line per entry made of
 * space-ended decimal numbers and length-prefixed byte strings, and a last line holding an HMAC
 * seal of everything before it. write_journal hands pieces to a callback and feeds each one to the
 * same Hmac, so the seal covers exactly what was handed out. encode_journal gathers those pieces
 * into one string. decode_journal checks the header and seal before parsing, then walks the body
 * with Reader, which consumes its view from the front and refuses any form put_number and
 * put_bytes would not produce.
 */
#include "base/fs/journal.h"

#include <limits>

#include "base/fs/seal.h"

namespace base::fs {

namespace {

constexpr std::string_view kHead = "TAVRIN JOURNAL 2\n";
constexpr std::string_view kSeal = "seal ";
constexpr std::size_t kSealLine = 5 + 64 + 1;  // "seal " + 64 hex digits + "\n"

// The index is the Kind's value: write_journal indexes by the cast enum and decode_journal casts
// the index back, so this order must match JournalEntry::Kind.
constexpr std::string_view kKinds[] = {"append", "replace", "rewrite", "backup"};

void put_number(std::string& out, long long n) { out += std::to_string(n) + " "; }
// "ab" becomes "2 ab ": the length lets the bytes hold spaces or newlines, and Reader::bytes
// checks the closing space.
void put_bytes(std::string& out, std::string_view bytes) {
  put_number(out, static_cast<long long>(bytes.size()));
  out.append(bytes);
  out.push_back(' ');
}

// Reads what put_number and put_bytes wrote.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool number(long long& n) {
    std::size_t i = 0;
    bool negative = false;
    if (i < in_.size() && in_[i] == '-') {
      negative = true;
      ++i;
    }
    const std::size_t digits = i;
    // At most 19 digits, which an unsigned 64-bit value holds; the range of long long is checked
    // after, so that a forged number is refused and never overflows.
    unsigned long long magnitude = 0;
    while (i < in_.size() && in_[i] >= '0' && in_[i] <= '9' && i - digits < 19)
      magnitude = magnitude * 10 + static_cast<unsigned>(in_[i++] - '0');
    // Also refuses a 20th digit: the loop stops after 19, leaving a digit where the space must be.
    if (i == digits || i >= in_.size() || in_[i] != ' ') return false;
    // Only the form put_number writes: no leading zero, no "-0", so that a journal has one form.
    if ((in_[digits] == '0' && i - digits > 1) || (negative && magnitude == 0)) return false;
    constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // A negative value may reach one past the maximum: "-9223372036854775808" has magnitude max+1,
    // and 0 - magnitude wraps to the bit pattern of long long's minimum.
    if (magnitude > kMost + (negative ? 1 : 0)) return false;
    n = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    in_.remove_prefix(i + 1);
    return true;
  }
  template <typename T>
  bool number_as(T& out) {
    long long n = 0;
    if (!number(n)) return false;
    out = static_cast<T>(n);  // dev_t and ino_t were written as long long: the cast gives them back
    return true;
  }
  bool bytes(std::string& out) {
    long long n = 0;
    // The length must leave room for the closing space: after "2 ", in_ is "ab ", so 2 < 3 and
    // in_[2] is ' '.
    if (!number(n) || n < 0 || static_cast<unsigned long long>(n) >= in_.size() ||
        in_[static_cast<std::size_t>(n)] != ' ') {
      return false;
    }
    out.assign(in_.substr(0, static_cast<std::size_t>(n)));
    in_.remove_prefix(static_cast<std::size_t>(n) + 1);
    return true;
  }
  bool word(std::string_view w) {
    // The word must be followed by a space, so a kind name never matches the start of a longer
    // word.
    if (in_.substr(0, w.size()) != w || in_.size() <= w.size() || in_[w.size()] != ' ')
      return false;
    in_.remove_prefix(w.size() + 1);
    return true;
  }
  bool line_end() {
    if (in_.empty() || in_[0] != '\n') return false;
    in_.remove_prefix(1);
    return true;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

}  // namespace

void write_journal(const std::vector<const JournalEntry*>& entries, std::string_view key,
                   const std::function<void(std::string_view)>& out) {
  Hmac seal(key);
  std::string small;  // numbers, words and short values, handed on in one piece a record
  // Every piece goes to the seal before `out`, in the same order, so the seal is over exactly the
  // bytes handed out.
  const auto emit = [&](std::string_view bytes) {
    seal.add(bytes);
    out(bytes);
  };
  const auto flush = [&] {
    emit(small);
    small.clear();
  };
  // The length goes out first through small, then the data itself without a copy; the closing
  // space starts the next piece, giving the same layout as put_bytes.
  const auto put_large = [&](std::string_view bytes) {
    put_number(small, static_cast<long long>(bytes.size()));
    flush();
    emit(bytes);
    small.push_back(' ');
  };
  small = kHead;
  for (const JournalEntry* e : entries) {
    small += kKinds[static_cast<int>(e->kind)];
    small += ' ';
    put_bytes(small, e->path);
    put_number(small, static_cast<long long>(e->dev));
    put_number(small, static_cast<long long>(e->ino));
    if (e->kind == JournalEntry::Kind::kAppend) {
      put_number(small, e->from);
      put_number(small, e->old_size);
      put_bytes(small, e->tail);
      put_large(e->data);
    } else {
      put_bytes(small, e->temp);
      put_number(small, static_cast<long long>(e->temp_dev));
      put_number(small, static_cast<long long>(e->temp_ino));
      put_number(small, e->size);
      put_bytes(small, e->backup);
    }
    small += "\n";
    flush();
  }
  // With no entries this hands on the header alone; otherwise small is already empty.
  flush();
  out(std::string(kSeal) + seal.finish_hex() + "\n");
}

std::string encode_journal(const Journal& journal, std::string_view key) {
  std::vector<const JournalEntry*> entries;
  for (const JournalEntry& e : journal.entries) entries.push_back(&e);
  std::string out;
  write_journal(entries, key, [&](std::string_view bytes) { out.append(bytes); });
  return out;
}

std::optional<Journal> decode_journal(std::string_view bytes, std::string_view key) {
  if (bytes.size() < kHead.size() + kSealLine || bytes.substr(0, kHead.size()) != kHead)
    return std::nullopt;
  // The seal line has a fixed length, so the body is everything before the last kSealLine bytes.
  const std::string_view body = bytes.substr(0, bytes.size() - kSealLine);
  Hmac seal(key);
  seal.add(body);
  // Only a matching seal lets the body be parsed at all.
  if (bytes.substr(body.size()) != std::string(kSeal) + seal.finish_hex() + "\n")
    return std::nullopt;

  Journal journal;
  Reader r(body.substr(kHead.size()));
  while (!r.done()) {
    JournalEntry e;
    bool known = false;
    for (std::size_t k = 0; k < std::size(kKinds) && !known; ++k) {
      if (r.word(kKinds[k])) {
        e.kind = static_cast<JournalEntry::Kind>(k);
        known = true;
      }
    }
    if (!known) return std::nullopt;
    if (!r.bytes(e.path) || !r.number_as(e.dev) || !r.number_as(e.ino)) return std::nullopt;
    if (e.kind == JournalEntry::Kind::kAppend) {
      if (!r.number(e.from) || !r.number(e.old_size) || !r.bytes(e.tail) || !r.bytes(e.data))
        return std::nullopt;
    } else if (!r.bytes(e.temp) || !r.number_as(e.temp_dev) || !r.number_as(e.temp_ino) ||
               !r.number(e.size) || !r.bytes(e.backup)) {
      return std::nullopt;
    }
    // Each entry must end at its newline, so extra fields make the whole journal refused.
    if (!r.line_end()) return std::nullopt;
    journal.entries.push_back(std::move(e));
  }
  return journal;
}

}  // namespace base::fs
