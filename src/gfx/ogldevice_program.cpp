// ogldevice_program.cpp - GLSL programs from sectioned shader files, and the
// uniforms and vertex attributes of the current program.
//
// A shader file holds both shaders: "#vertexshader" and "#fragmentshader"
// lines switch sections, lines before the first marker go to both. Every
// file line becomes one line of both sources (blank in the other section), so
// compiler messages carry file line numbers. Uses the ARB shader-object entry
// points through GLEW.
#include "gfx/ogldevice.h"
#include "gfx/builtinfiles.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>
#include <vorn/func/filestream.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

using namespace NVorn;

namespace {

// Appends text plus a line feed to a section; false when it would not fit.
bool AppendLine(char* section, int* length, const char* text) {
    int n = StrLength(text);
    if (*length + n + 1 >= COGLDevice::kMaxShaderSection) return false;
    MemCopy(section + *length, text, n);
    *length += n;
    section[(*length)++] = '\n';
    section[*length] = 0;
    return true;
}

// Hands the first message of a compiler's info log to the problem channel
// (the log has the whole text already), located in the shader file: every
// file line is a line of both sources, so the compiler's line numbers are the
// file's. Drivers write "0:12(5): error: ..." or "ERROR: 0:12: ...".
void RecordInfoLog(const char* file, const char* text) {
    const char* at = strstr(text, "error");
    if (!at) at = strstr(text, "ERROR");
    ESeverity severity = at ? ESeverity::Error : ESeverity::Warning;
    const char* lineStart = at ? at : text;
    while (lineStart > text && lineStart[-1] != '\n') --lineStart;
    const char* lineEnd = lineStart;
    while (*lineEnd && *lineEnd != '\n') ++lineEnd;
    char message[512];
    int n = static_cast<int>(lineEnd - lineStart) < 511 ? static_cast<int>(lineEnd - lineStart) : 511;
    MemCopy(message, lineStart, static_cast<size_t>(n));
    message[n] = 0;
    int line = 0, column = 0;
    const char* p = message;
    if (!strncmp(p, "ERROR: ", 7)) p += 7;
    int source = 0, used = 0;
    if (sscanf(p, "%d:%d(%d)%n", &source, &line, &column, &used) >= 2 || sscanf(p, "%d:%d%n", &source, &line, &used) >= 2) {
        // Past the location and its ": ".
        const char* rest = strchr(p, ' ');
        if (rest) p = rest + 1;
        if (!strncmp(p, "error: ", 7)) p += 7;
        else if (!strncmp(p, "warning: ", 9)) p += 9;
    } else {
        line = 0;
        column = 0;
    }
    RecordProblem(severity, file, line, column, p);
}

} // namespace

// Splits a shader file into its vertex and fragment texts (buffers of
// kMaxShaderSection bytes). Over-long lines are cut and over-full sections
// stop growing, each with one log line; the compiler then reports the rest.
bool SplitShaderFile(CStream& stream, const char* name, char* vertexText, char* fragmentText) {
    enum { kBoth, kVertex, kFragment } section = kBoth;
    int vertexLength = 0, fragmentLength = 0;
    vertexText[0] = 0;
    fragmentText[0] = 0;
    bool complete = true, warnedLine = false, warnedSection = false;
    char* line = static_cast<char*>(VORN_ALLOC(COGLDevice::kMaxShaderLine));
    int lineNumber = 0;
    while (stream.IsOpen() && !stream.IsEnd()) {
        bool truncated = false;
        int before = stream.GetPosition();
        stream.ReadLineN(line, COGLDevice::kMaxShaderLine, &truncated);
        // A read that makes no progress (a source that shrank or failed)
        // ends the file: waiting for its end would never finish.
        if (stream.GetPosition() == before && before >= 0) break;
        ++lineNumber;
        if (truncated && !warnedLine) {
            LogProblem(ESeverity::Warning, name, lineNumber, 0, "[OPENGL] '%s' line %d is longer than %d bytes: cut\n", name, lineNumber,
                 COGLDevice::kMaxShaderLine - 1);
            warnedLine = true;
            complete = false;
        }
        // A marker line is an empty line in both texts.
        bool marker = true;
        if (StrCompare(line, "#vertexshader") == 0) section = kVertex;
        else if (StrCompare(line, "#fragmentshader") == 0) section = kFragment;
        else marker = false;
        bool vertexOk = AppendLine(vertexText, &vertexLength, marker || section == kFragment ? "" : line);
        bool fragmentOk = AppendLine(fragmentText, &fragmentLength, marker || section == kVertex ? "" : line);
        if ((!vertexOk || !fragmentOk) && !warnedSection) {
            LogProblem(ESeverity::Warning, name, lineNumber, 0, "[OPENGL] '%s' has a section longer than %d bytes: cut at line %d\n", name,
                 COGLDevice::kMaxShaderSection - 1, lineNumber);
            warnedSection = true;
            complete = false;
        }
    }
    VORN_FREE(line);
    return complete;
}

CProgram* COGLDevice::LoadProgram(const char* path) {
    CShowFileReader reader(path);
    if (!reader.IsOpen()) return nullptr;
    // Empty and binary files are no shader text: say so instead of handing
    // the compiler something that fails with an anonymous syntax error.
    NVorn::CStream& stream = reader.GetStream();
    if (stream.GetSize() == 0) {
        ReportProblem(ESeverity::Error, path, 0, 0, "empty shader file");
        return nullptr;
    }
    char head[4096];
    int got = stream.Read(head, sizeof head);
    if (got > 0 && memchr(head, 0, static_cast<size_t>(got))) {
        ReportProblem(ESeverity::Error, path, 0, 0, "not a shader: the file holds binary data");
        return nullptr;
    }
    stream.Seek(0, 0);
    return CompileProgram(stream, path);
}

// Logs an object's info log under a title; true when there was one.
bool COGLDevice::PrintInfoLog(unsigned object, const char* title, const char* file) {
    char* text = static_cast<char*>(VORN_ALLOC(4096));
    GLsizei length = 0;
    glGetInfoLogARB(object, 4095, &length, text);
    bool printed = length >= 1;
    if (printed) {
        text[length < 4095 ? length : 4095] = 0;
        LogF("\n%s:\n%s\n", title, text);
        RecordInfoLog(file ? file : title, text);
    }
    VORN_FREE(text);
    return printed;
}

void COGLDevice::RecordShaderProblem(const char* name) {
    if (!m_shaderProblems) m_shaderProblems = VORN_NEW(CDynamicArray<String>);
    m_shaderProblems->Add(String(name));
}

int COGLDevice::GetShaderProblemCount() const {
    return m_shaderProblems ? m_shaderProblems->Count() : 0;
}

const char* COGLDevice::GetShaderProblem(int index) const {
    if (index < 0 || index >= GetShaderProblemCount()) return "";
    return (*m_shaderProblems)[index].CStr();
}

// Compiles both sections and links them. Never fails: at most one info log
// (vertex, else fragment, else link) reaches the log, and "ok" otherwise. A
// program that did not link is returned empty (handle 0): using it draws
// fixed-function, as GL would otherwise flag an error on every use.
CProgram* COGLDevice::CompileProgram(CStream& stream, const char* name) {
    LogF("[OPENGL] Compiling shader '%s'... ", name);
    char* vertexText = static_cast<char*>(VORN_ALLOC(kMaxShaderSection));
    char* fragmentText = static_cast<char*>(VORN_ALLOC(kMaxShaderSection));
    SplitShaderFile(stream, name, vertexText, fragmentText);

    GLhandleARB vertex = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    const GLcharARB* vertexSource = vertexText;
    glShaderSourceARB(vertex, 1, &vertexSource, nullptr);
    glCompileShaderARB(vertex);
    bool printed = PrintInfoLog(vertex, name);

    GLhandleARB fragment = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    const GLcharARB* fragmentSource = fragmentText;
    glShaderSourceARB(fragment, 1, &fragmentSource, nullptr);
    glCompileShaderARB(fragment);
    if (!printed) printed = PrintInfoLog(fragment, name);

    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, vertex);
    glAttachObjectARB(program, fragment);
    glLinkProgramARB(program);
    if (!printed) printed = PrintInfoLog(program, "Link", name);
    // Flagged now, the shaders go with the program when it is destroyed.
    glDeleteObjectARB(vertex);
    glDeleteObjectARB(fragment);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked) {
        if (!printed) ReportProblem(ESeverity::Error, name, 0, 0, "the shader program does not link");
        printed = true;
        glDeleteObjectARB(program);
        program = 0;
    }

    VORN_FREE(vertexText);
    VORN_FREE(fragmentText);
    if (printed) RecordShaderProblem(name);
    else Log("ok\n");
    CProgram* result = VORN_NEW(CProgram);
    result->handle = program;
    return result;
}

void COGLDevice::DestroyProgram(CProgram* program) {
    if (!program) return;
    if (m_currentProgram == program) m_currentProgram = nullptr;
    if (program->handle && HasCurrentContext() && glDeleteObjectARB) glDeleteObjectARB(program->handle);
    VORN_DELETE(program);
}

void COGLDevice::UseProgram(CProgram* program) {
    m_currentProgram = program;
    glUseProgramObjectARB(program ? program->handle : 0);
}

// Sets a float uniform of 1 to 4 components; unknown names, a count outside
// 1..4 and a missing current program do nothing.
void COGLDevice::SetUniform(int count, const char* name, float x, float y, float z, float w) {
    if (!m_currentProgram || !m_currentProgram->handle || count < 1 || count > 4) return;
    GLint location = glGetUniformLocationARB(m_currentProgram->handle, name);
    if (location < 0) return;
    switch (count) {
    case 1: glUniform1fARB(location, x); break;
    case 2: glUniform2fARB(location, x, y); break;
    case 3: glUniform3fARB(location, x, y, z); break;
    default: glUniform4fARB(location, x, y, z, w); break;
    }
}

void COGLDevice::SetUniformArray(int count, const char* name, int elements, const float* values) {
    if (!m_currentProgram || !m_currentProgram->handle || count < 1 || count > 4) return;
    GLint location = glGetUniformLocationARB(m_currentProgram->handle, name);
    if (location < 0) return;
    switch (count) {
    case 1: glUniform1fvARB(location, elements, values); break;
    case 2: glUniform2fvARB(location, elements, values); break;
    case 3: glUniform3fvARB(location, elements, values); break;
    default: glUniform4fvARB(location, elements, values); break;
    }
}

// Feeds a generic attribute of the current program from a vertex buffer.
void COGLDevice::SetVertexAttribute(const char* name, const CVertexBuffer* buffer, int size, int type,
                                    bool normalized, int stride, const void* offset) {
    if (!m_currentProgram || !m_currentProgram->handle || !buffer) return;
    GLint location = glGetAttribLocationARB(m_currentProgram->handle, name);
    // An attribute the compiler removed has no slot; GL would only flag an error.
    if (location < 0) return;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer->name);
    glVertexAttribPointerARB(location, size, type, normalized ? GL_TRUE : GL_FALSE, stride, offset);
    glEnableVertexAttribArrayARB(location);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
