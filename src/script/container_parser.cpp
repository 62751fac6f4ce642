// container_parser.cpp - the script text format: lines, tokens, blocks and
// INCLUDE, read into a CContainer tree.
//
// One line at a time: a byte-wise tokenizer turns the line into at most 64
// values and a result (plain, ends with '{', ends with '}'). Errors are
// reported with file, line and column and the line quoted; limits (line
// length, token length, value count, include depth) are enforced with a
// warning, never by writing past a buffer.
//
// Caps: a line holds 65,535 characters, a token 16,383, a line 64 values;
// includes nest 32 deep and one parse splices in at most 1,024 files; blocks
// nest 256 deep; and the whole script, includes counted, may hold at most
// 16 MiB (kMaxScriptBytes: a show's script is a few kilobytes, and every
// line becomes tree nodes and effects): past it the parse stops with an
// error located where the cap was crossed.
// Depends on: container, variant, streams, file streams, log, memory manager.
#include "script/container.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>
#include <vorn/func/filestream.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

using NVorn::String;

namespace {

const int kLineBufferSize = 65536; // a line holds at most 65535 characters
const int kMaxValues = 64;
const int kMaxToken = 16383;       // characters of one word or quoted string
const int kMaxIncludeDepth = 32;
const int kMaxIncludes = 1024;     // files spliced in by one parse, nested or not
const long long kMaxScriptBytes = 16ll << 20; // the script and its includes, together
// Blocks inside blocks, across included files. Every consumer of the tree
// walks it recursively; no show nests more than a handful of levels.
const int kMaxNesting = 256;
const int kMaxFractionDigits = 18; // more cannot change a 32-bit float
const int kQuoteWindow = 160;      // characters of a line shown in a message

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A character as a message shows it.
String Printable(int c) {
    if (c >= 32 && c < 127) return String::Formatted("'%c'", c);
    return String::Formatted("byte 0x%02x", c & 0xff);
}

// The identity of a file on the include stack: its resolved path when it
// exists, else the name as written.
String FileIdentity(const char* name) {
    char* resolved = realpath(name, nullptr);
    if (!resolved) return String(name);
    String s(resolved);
    free(resolved);
    return s;
}

// State shared by a parse and every file it includes.
struct CParseContext {
    CContainer* root;                  // receives the warnings
    String stack[kMaxIncludeDepth + 1]; // identities of the files being read
    String names[kMaxIncludeDepth + 1]; // the same as written, for messages
    int depth = 0;
    int includes = 0;
    long long bytes = 0; // read so far by the parse and its includes
    char* line = nullptr;  // shared line buffer, kLineBufferSize bytes
    char* token = nullptr; // kMaxToken + 1 bytes
};

// Parses one file (or stream) into a root node.
class CFileParser {
public:
    // baseDepth: how deep in blocks the INCLUDE line stood.
    CFileParser(CParseContext& ctx, const char* fileName, int baseDepth = 0)
        : m_ctx(ctx), m_file(fileName), m_baseDepth(baseDepth) {}
    void Run(NVorn::CStream& stream, CContainer& root);

private:
    enum State { kStart, kQuoted, kWord, kInteger, kFraction, kVecStart, kVecInteger, kVecFraction, kVecEnd };

    bool ReadLine(NVorn::CStream& stream);
    int Tokenize();
    void Include(CContainer& into);

    void PutToken(int c);
    void StoreValue(const CVariant& v);
    void StoreWord(bool quoted);
    void BeginNumber(int c);
    void AddDigit(int d, bool fraction);
    CVariant NumberValue(bool asFloat);
    void FinishVector(int column);

    [[noreturn]] void Fail(int index, const char* reason);
    void Warn(int index, const char* text); // index -1: the whole line
    String QuoteLine(int index) const;

    CParseContext& m_ctx;
    String m_file;
    int m_lineNo = 0;
    int m_baseDepth;
    int m_depth = 0;     // open blocks of this file
    int m_braceAt = 0;   // index of the '{' that ended the line
    int m_length = 0;
    bool m_lineTruncated = false;
    NVorn::CDynamicArray<CVariant> m_values;
    bool m_valuesDropped = false;

    // Stream reading: bytes fetched in chunks.
    uint8_t m_chunk[4096];
    int m_chunkPos = 0;
    int m_chunkLen = 0;

    // Token being read.
    int m_tokenLength = 0;
    int m_tokenStart = 0;
    bool m_tokenTruncated = false;
    int m_droppedChar = -1; // first character skipped inside a word
    int m_droppedAt = 0;
    // Number being read.
    int m_sign = 1;
    long double m_intPart = 0;
    uint64_t m_numerator = 0;
    uint64_t m_power = 1;
    int m_fractionDigits = 0;
    bool m_isFloat = false;
    // Vector being read.
    float m_vec[4];
    int m_vecCount = 0;
};

// Reads bytes up to CR or LF into the shared line buffer; returns false when
// the stream ended (no more lines follow).
bool CFileParser::ReadLine(NVorn::CStream& stream) {
    m_length = 0;
    m_lineTruncated = false;
    ++m_lineNo;
    for (;;) {
        if (m_chunkPos >= m_chunkLen) {
            m_chunkLen = stream.Read(m_chunk, sizeof m_chunk);
            m_chunkPos = 0;
            if (m_chunkLen <= 0) {
                m_chunkLen = 0;
                return false;
            }
            m_ctx.bytes += m_chunkLen;
            if (m_ctx.bytes > kMaxScriptBytes)
                Fail(m_length, String::Formatted("the script and its includes hold more than %lld MiB: too large to "
                                                 "be a show",
                                                 kMaxScriptBytes >> 20));
        }
        uint8_t c = m_chunk[m_chunkPos++];
        if (c == '\r' || c == '\n') return m_chunkPos < m_chunkLen || !stream.IsEnd();
        if (m_length < kLineBufferSize - 1) m_ctx.line[m_length++] = static_cast<char>(c);
        else m_lineTruncated = true;
    }
}

String CFileParser::QuoteLine(int index) const {
    int from = 0;
    int to = m_length;
    if (to - from > kQuoteWindow) {
        from = index - kQuoteWindow / 2;
        if (from < 0) from = 0;
        to = from + kQuoteWindow;
        if (to > m_length) to = m_length;
    }
    String text(from > 0 ? "..." : "");
    String caret(from > 0 ? "   " : "");
    for (int i = from; i < to; ++i) {
        char c = m_ctx.line[i];
        if (c == '\t') text.Append("\t", 1);
        else if (static_cast<unsigned char>(c) < 32 || c == 127) text.Append("?", 1);
        else text.Append(&c, 1);
    }
    if (to < m_length) text.Append("...");
    for (int i = from; i < index && i < to; ++i) caret.Append(m_ctx.line[i] == '\t' ? "\t" : " ", 1);
    caret.Append("^");
    return String::Formatted("    %s\n    %s\n", text.CStr(), caret.CStr());
}

void CFileParser::Fail(int index, const char* reason) {
    String quote = QuoteLine(index);
    NVorn::LogFAt(NVorn::ELogLevel::Error, "SCRIPT: %s:%d:%d: error: %s\n%s", m_file.CStr(), m_lineNo, index + 1, reason,
                  quote.CStr());
    NVorn::RecordProblem(NVorn::ESeverity::Error, m_file.CStr(), m_lineNo, index + 1, reason);
    CScriptError e("error", m_file.CStr(), m_lineNo, index + 1, reason);
    e.logged = true;
    throw e;
}

void CFileParser::Warn(int index, const char* text) {
    CScriptFinding w;
    w.file = m_file;
    w.line = m_lineNo;
    w.column = index < 0 ? 0 : index + 1;
    w.text = text;
    if (index < 0) NVorn::LogFAt(NVorn::ELogLevel::Warning, "SCRIPT: %s:%d: warning: %s\n", m_file.CStr(), m_lineNo, text);
    else NVorn::LogFAt(NVorn::ELogLevel::Warning, "SCRIPT: %s:%d:%d: warning: %s\n", m_file.CStr(), m_lineNo, index + 1, text);
    NVorn::RecordProblem(NVorn::ESeverity::Warning, m_file.CStr(), m_lineNo, index < 0 ? 0 : index + 1, text);
    m_ctx.root->AddWarning(w);
}

void CFileParser::PutToken(int c) {
    if (m_tokenLength < kMaxToken) m_ctx.token[m_tokenLength++] = static_cast<char>(c);
    else m_tokenTruncated = true;
}

void CFileParser::StoreValue(const CVariant& v) {
    if (m_values.Count() < kMaxValues) m_values.Add(v);
    else m_valuesDropped = true;
}

void CFileParser::StoreWord(bool quoted) {
    String text;
    text.Assign(m_ctx.token, m_tokenLength);
    if (m_tokenTruncated) {
        Warn(m_tokenStart, String::Formatted("%s longer than %d characters; the rest is dropped",
                                             quoted ? "quoted string" : "word", kMaxToken));
    }
    if (m_droppedChar >= 0) {
        Warn(m_droppedAt, String::Formatted("%s inside the word '%.40s' is dropped (write such names in double quotes)",
                                            Printable(m_droppedChar).CStr(), text.CStr()));
    }
    StoreValue(CVariant(text));
}

void CFileParser::BeginNumber(int c) {
    m_sign = c == '-' ? -1 : 1;
    m_intPart = 0;
    m_numerator = 0;
    m_power = 1;
    m_fractionDigits = 0;
    m_isFloat = false;
    if (IsDigit(c)) m_intPart = c - '0';
}

void CFileParser::AddDigit(int d, bool fraction) {
    if (!fraction) {
        m_intPart = m_intPart * 10 + d;
    } else if (m_fractionDigits < kMaxFractionDigits) {
        m_numerator = m_numerator * 10 + static_cast<uint64_t>(d);
        m_power *= 10;
        ++m_fractionDigits;
    }
}

// The int keeps 32 bits: a value beyond them is clamped with a warning
// rather than wrapped into a different number.
CVariant CFileParser::NumberValue(bool asFloat) {
    if (m_isFloat || asFloat) {
        long double v = (m_intPart + static_cast<long double>(m_numerator) / static_cast<long double>(m_power)) * m_sign;
        return CVariant(static_cast<float>(v));
    }
    long double v = m_intPart * m_sign;
    if (v > INT_MAX || v < INT_MIN) {
        int clamped = v > INT_MAX ? INT_MAX : INT_MIN;
        Warn(m_tokenStart, String::Formatted("integer out of range; %d used", clamped));
        return CVariant(clamped);
    }
    return CVariant(static_cast<int>(v));
}

void CFileParser::FinishVector(int index) {
    switch (m_vecCount) {
    case 2: StoreValue(CVariant(CVector2(m_vec[0], m_vec[1]))); break;
    case 3: StoreValue(CVariant(CVector3(m_vec[0], m_vec[1], m_vec[2]))); break;
    case 4: StoreValue(CVariant(CVector4(m_vec[0], m_vec[1], m_vec[2], m_vec[3]))); break;
    default: Fail(index, String::Formatted("a vector holds 2, 3 or 4 numbers, this one %d", m_vecCount));
    }
}

// Returns 0 for a plain line, 1 when it ended with '{', -1 with '}'.
int CFileParser::Tokenize() {
    m_values.SetCount(0);
    m_valuesDropped = false;
    const char* line = m_ctx.line;
    State state = kStart;
    int result = 0;
    for (int i = 0;; ++i) {
        bool eol = i >= m_length;
        int c = eol ? 0 : static_cast<unsigned char>(line[i]);
        bool ends = eol || IsBlank(c); // ends a word or number
        switch (state) {
        case kStart:
            if (eol) break;
            if (IsBlank(c)) continue;
            m_tokenStart = i;
            if (c == '/') break;
            if (c == '{') {
                result = 1;
                m_braceAt = i;
                break;
            }
            if (c == '}') {
                result = -1;
                break;
            }
            if (c == '"' || IsLetter(c)) {
                m_tokenLength = 0;
                m_tokenTruncated = false;
                m_droppedChar = -1;
                if (c == '"') {
                    state = kQuoted;
                } else {
                    PutToken(c);
                    state = kWord;
                }
                continue;
            }
            if (IsDigit(c) || c == '-') {
                BeginNumber(c);
                state = kInteger;
                continue;
            }
            if (c == '(') {
                m_vecCount = 0;
                state = kVecStart;
                continue;
            }
            if (c == '.') Fail(i, "a number must start with a digit or '-' (write 0.5, not .5)");
            if (c == '+') Fail(i, "a number must start with a digit or '-' (no '+' sign)");
            Fail(i, String::Formatted("unexpected %s at the start of a value", Printable(c).CStr()));
        case kQuoted:
            if (eol) Fail(m_tokenStart, "quoted string is not closed on this line");
            if (c == '"') {
                StoreWord(true);
                state = kStart;
            } else {
                PutToken(c);
            }
            continue;
        case kWord:
            if (ends) {
                StoreWord(false);
                if (eol) break;
                state = kStart;
            } else if (IsLetter(c) || IsDigit(c) || c == '_') {
                PutToken(c);
            } else if (m_droppedChar < 0) {
                m_droppedChar = c;
                m_droppedAt = i;
            }
            continue;
        case kInteger:
        case kFraction:
            if (ends) {
                StoreValue(NumberValue(false));
                if (eol) break;
                state = kStart;
            } else if (IsDigit(c)) {
                AddDigit(c - '0', state == kFraction);
            } else if (c == '.' && state == kInteger) {
                m_isFloat = true;
                state = kFraction;
            } else {
                Fail(i, String::Formatted("unexpected %s in a number", Printable(c).CStr()));
            }
            continue;
        case kVecStart:
            if (eol) Fail(i, "vector is not closed by ')' on this line");
            if (IsBlank(c)) continue;
            if (c == ')') {
                FinishVector(i);
                state = kVecEnd;
                continue;
            }
            if (IsDigit(c) || c == '-') {
                if (m_vecCount == 4) Fail(i, "a vector holds at most 4 numbers");
                m_tokenStart = i;
                BeginNumber(c);
                state = kVecInteger;
                continue;
            }
            Fail(i, String::Formatted("unexpected %s in a vector", Printable(c).CStr()));
        case kVecInteger:
        case kVecFraction:
            if (eol) Fail(i, "vector is not closed by ')' on this line");
            if (IsBlank(c) || c == ')') {
                m_vec[m_vecCount++] = NumberValue(true).ToFloat();
                if (c == ')') {
                    FinishVector(i);
                    state = kVecEnd;
                } else {
                    state = kVecStart;
                }
            } else if (IsDigit(c)) {
                AddDigit(c - '0', state == kVecFraction);
            } else if (c == '.' && state == kVecInteger) {
                m_isFloat = true;
                state = kVecFraction;
            } else {
                Fail(i, String::Formatted("unexpected %s in a vector", Printable(c).CStr()));
            }
            continue;
        case kVecEnd:
            // The character after ')' ends the vector and is not read, so a
            // brace or word written against it is lost: say so.
            if (eol) break;
            if (!IsBlank(c)) Warn(i, String::Formatted("%s right after ')' is ignored (put a blank after a vector)", Printable(c).CStr()));
            state = kStart;
            continue;
        }
        break; // the line ended
    }
    if (m_valuesDropped) Warn(-1, String::Formatted("more than %d values on the line; the rest are dropped", kMaxValues));
    return result;
}

void CFileParser::Include(CContainer& into) {
    String name = m_values[1].GetText();
    if (m_ctx.depth >= kMaxIncludeDepth) {
        Warn(-1, String::Formatted("INCLUDE '%s' skipped: includes nest deeper than %d files", name.CStr(), kMaxIncludeDepth));
        return;
    }
    String identity = FileIdentity(name);
    for (int i = 0; i <= m_ctx.depth; ++i) {
        if (m_ctx.stack[i].IsEmpty() || !(m_ctx.stack[i] == identity)) continue;
        Warn(-1, String::Formatted("INCLUDE '%s' skipped: it is already being read (an include cycle through '%s')", name.CStr(),
                                   m_ctx.names[i].CStr()));
        return;
    }
    if (m_ctx.includes >= kMaxIncludes) {
        Warn(-1, String::Formatted("INCLUDE '%s' skipped: more than %d files included", name.CStr(), kMaxIncludes));
        return;
    }
    // Devices and pipes never end (an INCLUDE of /dev/zero would read
    // forever): only regular files are spliced in.
    struct stat info;
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
        Warn(-1, String::Formatted("INCLUDE '%s' skipped: not a regular file", name.CStr()));
        return;
    }
    NVorn::CFileReader reader(name);
    if (!reader.IsOpen()) {
        Warn(-1, String::Formatted("INCLUDE file '%s' cannot be opened; line skipped", name.CStr()));
        return;
    }
    ++m_ctx.includes;
    ++m_ctx.depth;
    m_ctx.stack[m_ctx.depth] = identity;
    m_ctx.names[m_ctx.depth] = name;
    // The included file parses into its own root, so a '}' too many in it
    // silences only the rest of that file.
    CContainer temporary;
    CFileParser inner(m_ctx, name, m_baseDepth + m_depth);
    struct CPop {
        CParseContext& ctx;
        ~CPop() {
            ctx.stack[ctx.depth] = "";
            --ctx.depth;
        }
    } pop{m_ctx};
    inner.Run(reader, temporary);
    into.TakeChildren(temporary);
}

void CFileParser::Run(NVorn::CStream& stream, CContainer& root) {
    CContainer* current = &root;
    for (;;) {
        bool more = ReadLine(stream);
        if (m_lineTruncated) Warn(kLineBufferSize - 1, String::Formatted("line longer than %d characters; the rest is ignored", kLineBufferSize - 1));
        int result = Tokenize();
        if (current && m_values.Count() > 0) {
            bool include = m_values.Count() == 2 && m_values[0].GetKind() == CVariant::kString &&
                           m_values[1].GetKind() == CVariant::kString && m_values[0].GetText() == "INCLUDE";
            if (include) {
                Include(*current);
            } else {
                CContainer* node = VORN_NEW(CContainer);
                for (int i = 0; i < m_values.Count(); ++i) node->AddValue(m_values[i]);
                int column = 0;
                while (column < m_length && IsBlank(static_cast<unsigned char>(m_ctx.line[column]))) ++column;
                node->SetOrigin(m_file, m_lineNo, column + 1);
                current->AddChild(node);
                if (result == 1) {
                    if (m_baseDepth + m_depth >= kMaxNesting) Fail(m_braceAt, String::Formatted("blocks nest deeper than %d levels", kMaxNesting));
                    current = node;
                    ++m_depth;
                }
            }
        }
        if (result == -1 && current) {
            current = current->GetParent();
            --m_depth;
            if (!current) Warn(-1, "'}' closes no block; the rest of the file is ignored");
        }
        if (!more) break;
    }
    for (CContainer* c = current; c && c != &root; c = c->GetParent()) {
        NVorn::LogFAt(NVorn::ELogLevel::Warning,
                      "SCRIPT: %s:%d: warning: block of '%s' is not closed by '}'; it runs to the end of the file\n",
                      c->GetFile().CStr(), c->GetLine(), c->GetKeyword().CStr());
        CScriptFinding w;
        w.file = c->GetFile();
        w.line = c->GetLine();
        w.text = String::Formatted("block of '%s' is not closed by '}'; it runs to the end of the file", c->GetKeyword().CStr());
        m_ctx.root->AddWarning(w);
        NVorn::RecordProblem(NVorn::ESeverity::Warning, w.file.CStr(), w.line, 0, w.text.CStr());
    }
}

} // namespace

void CContainer::Parse(NVorn::CStream& stream, const char* sourceName) {
    NVorn::CFileReader* file = dynamic_cast<NVorn::CFileReader*>(&stream);
    String name(sourceName);
    if (!sourceName) name = file ? file->GetFileName().CStr() : "(stream)";
    CParseContext ctx;
    ctx.root = this;
    ctx.line = static_cast<char*>(VORN_ALLOC(kLineBufferSize));
    ctx.token = static_cast<char*>(VORN_ALLOC(kMaxToken + 1));
    // Only a file can be included again; a memory stream starts no cycle.
    if (file) ctx.stack[0] = FileIdentity(file->GetFileName());
    ctx.names[0] = name;
    try {
        CFileParser parser(ctx, name);
        parser.Run(stream, *this);
    } catch (...) {
        VORN_FREE(ctx.line);
        VORN_FREE(ctx.token);
        Clear();
        throw;
    }
    VORN_FREE(ctx.line);
    VORN_FREE(ctx.token);
}

bool CContainer::ParseFile(const char* path) {
    NVorn::CFileReader reader(path);
    if (!reader.IsOpen()) return false;
    Parse(reader, path);
    return true;
}
