// Result codes of the DirectX file services (facility 0x876, codes 850 to 876).
#pragma once

#include "com_base.h"

constexpr HRESULT MakeDxFileResult(unsigned code) { return MakeHResult(1, 0x876, code); }

constexpr HRESULT DXFILE_OK = 0;
constexpr HRESULT DXFILEERR_BADOBJECT = MakeDxFileResult(850);
constexpr HRESULT DXFILEERR_BADVALUE = MakeDxFileResult(851);
constexpr HRESULT DXFILEERR_BADTYPE = MakeDxFileResult(852);
constexpr HRESULT DXFILEERR_BADSTREAMHANDLE = MakeDxFileResult(853);
constexpr HRESULT DXFILEERR_BADALLOC = MakeDxFileResult(854);
constexpr HRESULT DXFILEERR_NOTFOUND = MakeDxFileResult(855);
constexpr HRESULT DXFILEERR_NOTDONEYET = MakeDxFileResult(856);
constexpr HRESULT DXFILEERR_FILENOTFOUND = MakeDxFileResult(857);
constexpr HRESULT DXFILEERR_RESOURCENOTFOUND = MakeDxFileResult(858);
constexpr HRESULT DXFILEERR_URLNOTFOUND = MakeDxFileResult(859);
constexpr HRESULT DXFILEERR_BADRESOURCE = MakeDxFileResult(860);
constexpr HRESULT DXFILEERR_BADFILETYPE = MakeDxFileResult(861);
constexpr HRESULT DXFILEERR_BADFILEVERSION = MakeDxFileResult(862);
constexpr HRESULT DXFILEERR_BADFILEFLOATSIZE = MakeDxFileResult(863);
constexpr HRESULT DXFILEERR_BADFILECOMPRESSIONTYPE = MakeDxFileResult(864);
constexpr HRESULT DXFILEERR_BADFILE = MakeDxFileResult(865);
constexpr HRESULT DXFILEERR_PARSEERROR = MakeDxFileResult(866);
constexpr HRESULT DXFILEERR_NOTEMPLATE = MakeDxFileResult(867);
constexpr HRESULT DXFILEERR_BADARRAYSIZE = MakeDxFileResult(868);
constexpr HRESULT DXFILEERR_BADDATAREFERENCE = MakeDxFileResult(869);
constexpr HRESULT DXFILEERR_INTERNALERROR = MakeDxFileResult(870);
constexpr HRESULT DXFILEERR_NOMOREOBJECTS = MakeDxFileResult(871);
constexpr HRESULT DXFILEERR_BADINTRINSICS = MakeDxFileResult(872);
constexpr HRESULT DXFILEERR_NOMORESTREAMHANDLES = MakeDxFileResult(873);
constexpr HRESULT DXFILEERR_NOMOREDATA = MakeDxFileResult(874);
constexpr HRESULT DXFILEERR_BADCACHEFILE = MakeDxFileResult(875);
constexpr HRESULT DXFILEERR_NOINTERNET = MakeDxFileResult(876);

// Not a DirectX code: the file changed (was cut short or written over) while
// it was being read, so what was read is not the file.
constexpr HRESULT DXFILEERR_FILECHANGED = MakeDxFileResult(899);
