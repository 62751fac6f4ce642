// effect_md5mesh.cpp - "md5mesh": a passive resource holding an MD5 mesh and
// the skeleton built from it, published as "md5mesh" and "skeleton". The
// mesh comes from the binary mesh file "data/<binarymeshfile>" when one is
// named and opens, else from the text file "data/<meshfile>", after which
// the binary file is written for later runs.
// Depends on: effect base, MD5 mesh (text and binary readers) and skeleton,
// file streams, log.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"

#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/filestream.h>

using NVorn::String;

namespace {

class CEffect_MD5Mesh : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("meshfile", m_meshFile, "");
        node.GetString("binarymeshfile", m_binaryFile, "");
        if (!ReadBinary() && !m_meshFile.IsEmpty()) ReadText();
        m_skeleton.Build(m_mesh);
        SetValue("md5mesh", PublishedObject(&m_mesh));
        SetValue("skeleton", PublishedObject(&m_skeleton));
        MakePassive(*this);
    }

private:
    // True when the binary file opened and settled the mesh: read, or of
    // the wrong format (then the mesh stays empty and the text file is not
    // tried). A corrupt file counts as absent.
    bool ReadBinary() {
        if (m_binaryFile.IsEmpty()) return false;
        String path = String::Formatted("data/%s", m_binaryFile.CStr());
        NVorn::CFileReader reader(path);
        if (!reader.IsOpen()) return false;
        EBinaryMeshResult result = ReadBinaryMesh(m_mesh, reader, path);
        if (result == BinaryMeshWrongFormat)
            NVorn::LogF("[ANIMMODEL] '%s' is no binary mesh file of this version: mesh '%s' stays empty\n", path.CStr(),
                        name.CStr());
        return result != BinaryMeshCorrupt;
    }

    // The text mesh, then its binary file when one is named. Only a mesh that
    // was read is written: a cache made from a missing file would hide the
    // text file for good.
    void ReadText() {
        String path = String::Formatted("data/%s", m_meshFile.CStr());
        if (!LoadMD5Mesh(path, m_mesh)) {
            NVorn::CFileReader probe(path);
            if (!probe.IsOpen()) NVorn::LogF("[ANIMMODEL] Couldn't open '%s' (md5mesh '%s')\n", path.CStr(), name.CStr());
            return;
        }
        if (m_binaryFile.IsEmpty()) return;
        NVorn::CFileWriter writer(String::Formatted("data/%s", m_binaryFile.CStr()), 0);
        if (writer.IsOpen()) WriteBinaryMesh(m_mesh, writer);
    }

    String m_meshFile;
    String m_binaryFile;
    CMD5Mesh m_mesh;
    CSkeleton m_skeleton;
};

} // namespace

NVorn::CRegistered* NewEffect_MD5Mesh() { return VORN_NEW(CEffect_MD5Mesh); }
