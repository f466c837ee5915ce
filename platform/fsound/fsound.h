#pragma once

// Sound output in the shape of the FSOUND interface that the game's code calls,
// over OpenAL Soft.
//
// - Samples are decoded whole when they load; streams decode on the fly and are
//   kept fed by the layer's own thread, so music goes on while the caller blocks.
// - Positions and vectors are left-handed (x right, y up, z forward) in metres;
//   the distance rolloff is inverse distance, clamped at the sample's minimum
//   and maximum distance.
// - Channel volumes are 0..255, priorities 0..255 (a free channel is taken from
//   the channel of the lowest priority below the new sound's when none is free;
//   a stream's channel is never taken).
// - End-of-stream callbacks run on the caller's thread, from FSOUND_Update.
// - Every handle stays harmless after its sample, stream or channel is gone:
//   calls with it do nothing and report failure.
// - Sound files are recognised by their content: wav, ogg, mp3, wma and the
//   other formats of libsndfile and FFmpeg. File names are game paths
//   (platform/files/ospath.h): Windows-1250, either separator, any letter case.

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;

// Called with the stream that reached its end; buff and len are null and 0.
using FSOUND_STREAMCALLBACK = signed char (*)(FSOUND_STREAM* stream, void* buff, int len, void* userdata);

// Channel selectors.
constexpr int FSOUND_FREE = -1;  // any free channel
constexpr int FSOUND_ALL = -3;   // every channel

// Sample and stream modes.
constexpr unsigned int FSOUND_LOOP_OFF = 0x1;
constexpr unsigned int FSOUND_LOOP_NORMAL = 0x2;
constexpr unsigned int FSOUND_16BITS = 0x10;
constexpr unsigned int FSOUND_MONO = 0x20;  // fold the channels into one
constexpr unsigned int FSOUND_SIGNED = 0x100;
constexpr unsigned int FSOUND_HW3D = 0x1000;
constexpr unsigned int FSOUND_2D = 0x2000;          // never positioned in 3D
constexpr unsigned int FSOUND_LOADMEMORY = 0x8000;  // the name is the file's bytes
constexpr unsigned int FSOUND_MPEGACCURATE = 0x20000;

// Before FSOUND_Init: the mixer buffer in milliseconds (also the length of each
// stream buffer).
signed char FSOUND_SetBufferSize(int milliseconds);
// Opens the output (see fsound_output.h) with a mixing rate and a number of
// channels; flags are accepted and not used. A second call starts over.
signed char FSOUND_Init(int mixrate, int maxchannels, unsigned int flags);
// Stops everything and frees every sample, stream and channel.
void FSOUND_Close();
// Delivers the end-of-stream callbacks of streams that ended since the last call.
void FSOUND_Update();

signed char FSOUND_SetVolume(int channel, int volume);
int FSOUND_GetVolume(int channel);
signed char FSOUND_SetPaused(int channel, signed char paused);
signed char FSOUND_GetPaused(int channel);
signed char FSOUND_SetPriority(int channel, int priority);
// True while the channel holds a sound that has not ended (paused counts).
signed char FSOUND_IsPlaying(int channel);

// Loads a sample whole, from a file (offset and length within it; length 0 =
// to its end) or, with FSOUND_LOADMEMORY, from length bytes at nameOrData.
// Samples are positioned in 3D (and folded to mono) unless FSOUND_2D is given.
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* nameOrData, unsigned int mode, int offset, int length);
void FSOUND_Sample_Free(FSOUND_SAMPLE* sample);
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* sample, unsigned int mode);
signed char FSOUND_Sample_SetMinMaxDistance(FSOUND_SAMPLE* sample, float min, float max);
// Length in sample frames.
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample);
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan, int* priority);
// Plays a sample on a channel (FSOUND_FREE or an index); returns the channel or -1.
int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sample, FSOUND_DSPUNIT* dsp, signed char startPaused);

// A channel of a 3D sample plays at the listener until its position is set.
signed char FSOUND_3D_SetAttributes(int channel, const float* position, const float* velocity);
// The position and velocity a 3D channel plays at; false for a channel not playing a 3D sample.
signed char FSOUND_3D_GetAttributes(int channel, float* position, float* velocity);
void FSOUND_3D_Listener_SetAttributes(const float* position, const float* velocity, float fx, float fy, float fz,
                                      float tx, float ty, float tz);

// Opens a stream from a file or, with FSOUND_LOADMEMORY, from a copy of length
// bytes at nameOrData. Streams play unpositioned, in their own channel layout.
FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset, int length);
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream);
// Plays from the stream's position (from its start once it has ended); returns
// the channel or -1.
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp, signed char startPaused);
// Stops and goes back to the start.
signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream);
signed char FSOUND_Stream_SetEndCallback(FSOUND_STREAM* stream, FSOUND_STREAMCALLBACK callback, void* userdata);
// Playing position in milliseconds.
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int milliseconds);
