/* The interface an image plug-in exports: a shared object named "*.spi"
   in the runtime's folder, with C linkage and the C calling convention.

   GetPluginInfo(number, buffer, size): copies information text `number`
     (0: the interface version, "00IN" for a picture plug-in; 1: name and
     version; 2: file-name patterns such as "*.abc;*.abd"; 3: the format's
     description) into `buffer`, at most `size` bytes; returns the length.
   IsSupported(name, data): `name` is null and `data` points at the start of
     the file in memory (at least 2048 readable bytes, zeros past the end of
     a short file); non-zero when the plug-in reads this data.
   GetPicture(data, length, flag, info, bits, progress, user): `flag` 1 says
     `data` is a memory block of `length` bytes. On success (0) the plug-in
     sets *info to a block holding a bitmap information header (40 bytes or
     more, little-endian, with its colour table or colour masks) and *bits
     to a block holding the pixel rows, each padded to four bytes, bottom-up
     unless the header's height is negative. Both blocks come from malloc:
     the runtime frees them with free.
   GetPictureInfo, GetPreview and ConfigurationDlg may be exported; the
   runtime looks them up but does not call them. */
#ifndef KOBU_IMAGE_PLUGIN_ABI_H
#define KOBU_IMAGE_PLUGIN_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*TSpiProgress)(int done, int total, long user);
typedef int (*TSpiGetPluginInfo)(int number, char* buffer, int size);
typedef int (*TSpiIsSupported)(const char* name, const void* data);
typedef int (*TSpiGetPicture)(const char* data, long length, unsigned int flag, void** info, void** bits,
                              TSpiProgress progress, long user);

#ifdef __cplusplus
}
#endif

#endif
