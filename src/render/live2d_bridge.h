/* The plug-in protocol of the Live2D runtime bridge. The pet does not draw Live2D models itself: a separately
 * supplied shared library named live2d_runtime (liblive2d_runtime.so, liblive2d_runtime.dylib, live2d_runtime.dll)
 * placed beside the pet program exports these C functions. The pet loads it from the program folder only, never
 * from the current folder, the library search path or a model folder. */
#ifndef VELQUIN_LIVE2D_BRIDGE_H
#define VELQUIN_LIVE2D_BRIDGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The protocol version this header describes; a bridge reporting another one is not used. */
#define VELQUIN_LIVE2D_BRIDGE_ABI 1

/* What a render call hands back. */
enum velquin_live2d_frame_kind {
    VELQUIN_LIVE2D_UNSUPPORTED = 0, /* nothing usable; the pet reports an unsupported frame format */
    VELQUIN_LIVE2D_IMAGE = 1, /* a picture: offsets are ignored and reported as 0, 0 */
    VELQUIN_LIVE2D_FRAME = 2 /* a complete frame: picture plus the offsets already drawn into it */
};

typedef struct velquin_live2d_frame {
    int kind; /* one of velquin_live2d_frame_kind */
    int width;
    int height;
    /* width * height pixels, 4 bytes each in the order r, g, b, a, straight alpha, rows top to bottom. Owned by the
     * bridge renderer and valid until its next render or destroy call; the pet copies it at once. */
    const unsigned char* rgba;
    int offset_x;
    int offset_y;
} velquin_live2d_frame;

/* int velquin_live2d_abi(void): returns VELQUIN_LIVE2D_BRIDGE_ABI. */
typedef int (*velquin_live2d_abi_fn)(void);

/* void* create_renderer(const char* model_json, int base_height, char* error, int error_size):
 * builds a renderer for the model description (UTF-8 path of the *.model3.json file) drawn `base_height` pixels
 * tall. Returns NULL on failure after writing a NUL-terminated UTF-8 message into `error`. */
typedef void* (*velquin_live2d_create_fn)(const char* model_json, int base_height, char* error, int error_size);

/* int render_frame(void* renderer, const char* action, double time, double delta, velquin_live2d_frame* out,
 *                  char* error, int error_size):
 * draws `action` (an action name) `time` seconds after it began, `delta` seconds after the previous frame.
 * Returns 0 on success with `out` filled, anything else on failure after writing a message into `error`. */
typedef int (*velquin_live2d_render_fn)(void* renderer,
    const char* action,
    double time,
    double delta,
    velquin_live2d_frame* out,
    char* error,
    int error_size);

/* void destroy_renderer(void* renderer): frees a renderer made by create_renderer. */
typedef void (*velquin_live2d_destroy_fn)(void* renderer);

#ifdef __cplusplus
}
#endif

#endif
