// The DirectX file services: parse `.x` files (text, binary, MSZIP-compressed)
// into a tree of data objects that a client walks through COM-style
// interfaces. Only the reading side exists; nothing here writes `.x` files.
#pragma once

#include "com_base.h"
#include "dxfile_errors.h"

using DXFILEFORMAT = DWORD;
constexpr DXFILEFORMAT DXFILEFORMAT_BINARY = 0;
constexpr DXFILEFORMAT DXFILEFORMAT_TEXT = 1;
constexpr DXFILEFORMAT DXFILEFORMAT_COMPRESSED = 2;

using DXFILELOADOPTIONS = DWORD;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMFILE = 0x00;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMRESOURCE = 0x01;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMMEMORY = 0x02;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMSTREAM = 0x04;
constexpr DXFILELOADOPTIONS DXFILELOAD_FROMURL = 0x08;

struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};

// Interface identifiers.
inline constexpr IID IID_IDirectXFile = {0x3d82ab40, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileEnumObject = {0x3d82ab41, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileSaveObject = {0x3d82ab42, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileObject = {0x3d82ab43, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileData = {0x3d82ab44, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileDataReference = {0x3d82ab45, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr IID IID_IDirectXFileBinary = {0x3d82ab46, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};

// Type identifiers of the standard templates (the GUIDs the templates in
// D3DRM_XTEMPLATES declare).
#define KESTRIX_XGUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    inline constexpr GUID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}
KESTRIX_XGUID(TID_DXFILEHeader, 0x3d82ab43, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMMesh, 0x3d82ab44, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMFrame, 0x3d82ab46, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMMaterial, 0x3d82ab4d, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMAnimation, 0x3d82ab4f, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMAnimationSet, 0x3d82ab50, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMVector, 0x3d82ab5e, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMMeshFace, 0x3d82ab5f, 0x62da, 0x11cf, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
KESTRIX_XGUID(TID_D3DRMMeshTextureCoords, 0xf6f23f40, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMFrameTransformMatrix, 0xf6f23f41, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMMeshMaterialList, 0xf6f23f42, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMMeshNormals, 0xf6f23f43, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMCoords2d, 0xf6f23f44, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMMatrix4x4, 0xf6f23f45, 0x7686, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMColorRGBA, 0x35ff44e0, 0x6c7c, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMColorRGB, 0xd3e16e81, 0x7835, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMGuid, 0xa42790e0, 0x7810, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMTextureFilename, 0xa42790e1, 0x7810, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMIndexedColor, 0x1630b820, 0x7842, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMMeshVertexColors, 0x1630b821, 0x7842, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMMaterialWrap, 0x4885ae60, 0x78e8, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMBoolean2d, 0x4885ae63, 0x78e8, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMBoolean, 0x537da6a0, 0xca37, 0x11d0, 0x94, 0x1c, 0x00, 0x80, 0xc8, 0x0c, 0xfa, 0x7b);
KESTRIX_XGUID(TID_D3DRMMeshFaceWraps, 0xed1ec5c0, 0xc0a8, 0x11d0, 0x94, 0x1c, 0x00, 0x80, 0xc8, 0x0c, 0xfa, 0x7b);
KESTRIX_XGUID(TID_D3DRMAnimationKey, 0x10dd46a8, 0x775b, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMFloatKeys, 0x10dd46a9, 0x775b, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMTimedFloatKeys, 0xf406b180, 0x7b3b, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMAnimationOptions, 0xe2bf56c0, 0x840f, 0x11cf, 0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3);
KESTRIX_XGUID(TID_D3DRMInlineData, 0x3a23eea0, 0x94b1, 0x11d0, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33);
// Templates the mesh exporters of D3DX 9 write, usually without declaring them.
KESTRIX_XGUID(DXFILEOBJ_XSkinMeshHeader, 0x3cf169ce, 0xff7c, 0x44ab, 0x93, 0xc0, 0xf7, 0x8f, 0x62, 0xd1, 0x72, 0xe2);
KESTRIX_XGUID(DXFILEOBJ_VertexDuplicationIndices, 0xb8d65549, 0xd7c9, 0x4995, 0x89, 0xcf, 0x53, 0xa9, 0xa8, 0xb0, 0x31, 0xe3);
KESTRIX_XGUID(DXFILEOBJ_FaceAdjacency, 0xa64c844a, 0xe282, 0x4756, 0x8b, 0x80, 0x25, 0x0c, 0xde, 0x04, 0x39, 0x8c);
KESTRIX_XGUID(DXFILEOBJ_SkinWeights, 0x6f0d123b, 0xbad2, 0x4167, 0xa0, 0xd0, 0x80, 0x22, 0x4f, 0x25, 0xfa, 0xbb);
KESTRIX_XGUID(DXFILEOBJ_FVFData, 0xb6e70a0e, 0x8ef9, 0x4e83, 0x94, 0xad, 0xec, 0xc8, 0xb0, 0xc0, 0x48, 0x97);
KESTRIX_XGUID(DXFILEOBJ_VertexElement, 0xf752461c, 0x1e23, 0x48f6, 0xb9, 0xf8, 0x83, 0x50, 0x85, 0x0f, 0x33, 0x6f);
KESTRIX_XGUID(DXFILEOBJ_DeclData, 0xbf22e553, 0x292c, 0x4781, 0x9f, 0xea, 0x62, 0xbd, 0x55, 0x4b, 0xdd, 0x93);
KESTRIX_XGUID(DXFILEOBJ_EffectFloats, 0xf1cfe2b3, 0x0de3, 0x4e28, 0xaf, 0xa1, 0x15, 0x5a, 0x75, 0x0a, 0x28, 0x2d);
KESTRIX_XGUID(DXFILEOBJ_EffectString, 0xd55b097e, 0xbdb6, 0x4c52, 0xb0, 0x3d, 0x60, 0x51, 0xc8, 0x9d, 0x0e, 0x42);
KESTRIX_XGUID(DXFILEOBJ_EffectDWord, 0x622c0ed0, 0x956e, 0x4da9, 0x90, 0x8a, 0x2a, 0xf9, 0x4f, 0x3c, 0xe7, 0x16);
KESTRIX_XGUID(DXFILEOBJ_EffectParamFloats, 0x3014b9a0, 0x62f5, 0x478c, 0x9b, 0x86, 0xe4, 0xac, 0x9f, 0x4e, 0x41, 0x8b);
KESTRIX_XGUID(DXFILEOBJ_EffectParamString, 0x1dbc4c88, 0x94c1, 0x46ee, 0x90, 0x76, 0x2c, 0x28, 0x81, 0x8c, 0x94, 0x81);
KESTRIX_XGUID(DXFILEOBJ_EffectParamDWord, 0xe13963bc, 0xae51, 0x4c5d, 0xb0, 0x0f, 0xcf, 0xa3, 0xa9, 0xd9, 0x7c, 0xe5);
KESTRIX_XGUID(DXFILEOBJ_EffectInstance, 0xe331f7e4, 0x0559, 0x4cc2, 0x8e, 0x99, 0x1c, 0xec, 0x16, 0x57, 0x92, 0x8f);
KESTRIX_XGUID(DXFILEOBJ_AnimTicksPerSecond, 0x9e415a43, 0x7ba6, 0x4a73, 0x87, 0x43, 0xb7, 0x3d, 0x47, 0xe8, 0x84, 0x76);
KESTRIX_XGUID(DXFILEOBJ_CompressedAnimationSet, 0x7f9b00b3, 0xf125, 0x4890, 0x87, 0x6e, 0x1c, 0x42, 0xbf, 0x69, 0x7c, 0x4d);
#undef KESTRIX_XGUID

// The standard template block to pass to RegisterTemplates: the retained-mode
// templates together with the D3DX 9 mesh, skinning, effect and animation
// templates, so that files relying on any of them without declaring them load.
extern const unsigned char D3DRM_XTEMPLATES[];
extern const DWORD D3DRM_XTEMPLATE_BYTES;

struct IDirectXFileEnumObject;
struct IDirectXFileSaveObject;
struct IDirectXFileObject;
struct IDirectXFileData;

struct IDirectXFile : IUnknown {
    // pvSource is a NUL-terminated file name (DXFILELOAD_FROMFILE) or a
    // DXFILELOADMEMORY (DXFILELOAD_FROMMEMORY). The whole file is parsed here:
    // an error in its header or compression fails this call; an error inside
    // a data object is reported by GetNextDataObject where that object would be.
    virtual HRESULT CreateEnumObject(LPVOID pvSource, DXFILELOADOPTIONS dwLoadOptions,
                                     IDirectXFileEnumObject** ppEnumObj) = 0;
    // Writing is not offered: always DXFILEERR_NOTDONEYET.
    virtual HRESULT CreateSaveObject(LPCSTR szFileName, DXFILEFORMAT dwFileFormat,
                                     IDirectXFileSaveObject** ppSaveObj) = 0;
    // pvData holds a complete `.x` file (any encoding) with templates only.
    virtual HRESULT RegisterTemplates(LPVOID pvData, DWORD cbSize) = 0;
};

struct IDirectXFileEnumObject : IUnknown {
    // Top-level data objects in file order, then DXFILEERR_NOMOREOBJECTS, or
    // the parse error that ended the file where the next object would be.
    virtual HRESULT GetNextDataObject(IDirectXFileData** ppDataObj) = 0;
    virtual HRESULT GetDataObjectById(REFGUID rguid, IDirectXFileData** ppDataObj) = 0;
    virtual HRESULT GetDataObjectByName(LPCSTR szName, IDirectXFileData** ppDataObj) = 0;
};

struct IDirectXFileSaveObject : IUnknown {};

struct IDirectXFileObject : IUnknown {
    // With pstrNameBuf null: *pdwBufLen = length including the NUL, or 0 for an
    // unnamed object. With a buffer: the name is copied, DXFILEERR_BADVALUE
    // when *pdwBufLen is too small.
    virtual HRESULT GetName(LPSTR pstrNameBuf, DWORD* pdwBufLen) = 0;
    // The object's own GUID (`{ <GUID> ... }`), all zero when it has none.
    virtual HRESULT GetId(GUID* pGuid) = 0;
};

struct IDirectXFileData : IDirectXFileObject {
    // szMember null: the whole object's data, its members packed in template
    // order with no padding: WORD 2 bytes, DWORD 4, FLOAT always a 4-byte
    // single (also in 64-bit-float files), DOUBLE 8, CHAR/UCHAR 1, STRING a
    // `const char*` to a NUL-terminated copy owned by the object, arrays and
    // nested template members inline. With a top-level member's name: that
    // member's bytes only. The pointer stays valid while the object lives.
    virtual HRESULT GetData(LPCSTR szMember, DWORD* pcbSize, void** ppvData) = 0;
    virtual HRESULT GetType(const GUID** ppguid) = 0;
    // Children in file order: IDirectXFileData, IDirectXFileDataReference or
    // IDirectXFileBinary objects, then DXFILEERR_NOMOREOBJECTS.
    virtual HRESULT GetNextObject(IDirectXFileObject** ppChildObj) = 0;
    // Building objects belongs to writing: DXFILEERR_NOTDONEYET.
    virtual HRESULT AddDataObject(IDirectXFileData* pDataObj) = 0;
    virtual HRESULT AddDataReference(LPCSTR szRef, const GUID* pguidRef) = 0;
    virtual HRESULT AddBinaryObject(LPCSTR szName, const GUID* pguid, LPCSTR szMimeType, LPVOID pvData,
                                    DWORD cbSize) = 0;
};

struct IDirectXFileDataReference : IDirectXFileObject {
    // The named (and, with a GUID, identified) data object of the same file,
    // or DXFILEERR_BADDATAREFERENCE when there is none.
    virtual HRESULT Resolve(IDirectXFileData** ppDataObj) = 0;
};

// Raw bytes that a template restricted to BINARY children carries; in a file
// they are written as a string in a child position of such an object.
struct IDirectXFileBinary : IDirectXFileObject {
    virtual HRESULT GetSize(DWORD* pcbSize) = 0;
    virtual HRESULT GetMimeType(LPCSTR* pszMimeType) = 0;
    virtual HRESULT Read(LPVOID pvData, DWORD cbSize, DWORD* pcbRead) = 0;
};

using LPDIRECTXFILE = IDirectXFile*;
using LPDIRECTXFILEENUMOBJECT = IDirectXFileEnumObject*;
using LPDIRECTXFILEOBJECT = IDirectXFileObject*;
using LPDIRECTXFILEDATA = IDirectXFileData*;
using LPDIRECTXFILEDATAREFERENCE = IDirectXFileDataReference*;
using LPDIRECTXFILEBINARY = IDirectXFileBinary*;

HRESULT DirectXFileCreate(IDirectXFile** lplpDirectXFile);

// Not part of the DirectX interface: the line (from 1) of a text file at
// which the error that GetNextDataObject reports was found; 0 when there is
// none, the file is binary, or objects is not one of ours.
DWORD DirectXFileErrorLine(IDirectXFileEnumObject* objects);

// Not part of the DirectX interface: whether the file whose data objects are
// read in place changed since it was opened (cut short, written over), so
// that what was read from it must not be used. A client that reads a binary
// file's arrays asks when it is done with them, before releasing objects;
// CreateEnumObject itself fails with DXFILEERR_FILECHANGED for a file that
// changed while it was parsed.
bool DirectXFileChanged(IDirectXFileEnumObject* objects);

// Not part of the DirectX interface: for a client that has built what it
// wanted from an object (a mesh, say) and reads on. The large data of the
// object and of its child objects leaves memory; objects that a reference in
// the file names, and small ones (materials, names), keep theirs. GetData of
// an object that gave its data up fails with DXFILEERR_NOTFOUND, and pointers
// GetData gave for it before are no longer valid.
void DirectXFileReleaseData(IDirectXFileData* object);

// Not part of the DirectX interface either: for a client that will give the
// data of an object and of its children up (DirectXFileReleaseData) as soon
// as it has built what it wanted from them. A reader that is done with a
// large array for good may then free it at once, so that the rest of its
// work reuses the memory; from then on GetData of that object fails as after
// DirectXFileReleaseData. Objects that a reference in the file names keep
// their data.
void DirectXFileReleaseDataWhenRead(IDirectXFileData* object);

