// The draw pipeline: glDrawArrays and glDrawElements read their vertices out of the guest's
// client arrays once per draw, then hand the primitives to a back end.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "gl/handlers.h"
#include "gl/internal.h"
#include "host/config.h"

namespace {

// Bytes per component: 1 for the byte types, 2 for the short types and 4 for every other type,
// including GL_FLOAT, GL_FIXED and unknown values; fetchClientArray uses it for both the packed
// stride and the length of the guest range it reads.
u32 elementSize(u32 type) {
    switch (type) {
    case glc::kByte:
    case glc::kUnsignedByte: return 1;
    case glc::kShort:
    case glc::kUnsignedShort: return 2;
    default: return 4;
    }
}

// Reads through memcpy, so a component at any byte offset of the guest copy can be loaded without
// an aligned, correctly typed pointer.
template <typename T>
T load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Component c of every element, converted by type.
template <typename Convert>
void convertComponents(const u8* src, s64 stride, s64 n, int comps, u32 e, float* out, Convert convert) {
    // out moves on by four floats per element whatever comps is, so the slots past comps keep the
    // defaults written beforehand.
    for (s64 i = 0; i < n; ++i, src += stride, out += 4)
        for (int c = 0; c < comps; ++c) out[c] = convert(src + c * e);
}

// Each vertex is assembled when its primitive is drawn; for a list the entry is read as s32,
// otherwise the index is first + i, and both must lie inside the range drawnVertexRange fetched.
void drawByMode(u32 mode, s32 first, s32 count, const std::vector<u32>* list, const FetchedArrays& arrays) {
    auto vertex = [&](s32 i) { return assembleVertex(arrays, list ? s64(s32((*list)[i])) : s64(first) + i); };
    switch (mode) {
    case glc::kLines:
        for (s32 i = 0; i + 1 < count; i += 2) rasterLine(vertex(i), vertex(i + 1));
        break;
    case glc::kLineLoop:
        // The last segment closes the loop: count 3 gives 0-1, 1-2 and 2-0, and count 1 gives one
        // segment from vertex 0 to itself.
        for (s32 i = 0; i < count; ++i) rasterLine(vertex(i), vertex(s32((s64(i) + 1) % count)));
        break;
    case glc::kLineStrip:
        for (s32 i = 0; i + 1 < count; ++i) rasterLine(vertex(i), vertex(i + 1));
        break;
    case glc::kTriangles:
        for (s32 i = 0; i + 2 < count; i += 3) rasterClippedTriangle(vertex(i), vertex(i + 1), vertex(i + 2));
        break;
    case glc::kTriangleStrip:
        // Count 5 gives (0,1,2), (1,2,3) and (2,3,4), all with vertices in list order; leftover
        // vertices of GL_TRIANGLES and GL_LINES are dropped.
        for (s32 i = 0; i + 2 < count; ++i) rasterClippedTriangle(vertex(i), vertex(i + 1), vertex(i + 2));
        break;
    case glc::kTriangleFan: {
        if (count < 3) break;
        const Vertex v0 = vertex(0);
        for (s32 i = 1; i + 1 < count; ++i) rasterClippedTriangle(v0, vertex(i), vertex(i + 1));
        break;
    }
    default: reportUnsupported("draw mode " + std::to_string(mode));
    }
}

// Fetches every array once and computes projection x modelview once, so each vertex costs one
// matrix product in assembleVertex; texture coordinates are fetched only while texturing is on.
void drawSoftware(u32 mode, s32 first, s32 count, const std::vector<u32>* list) {
    s32 base = 0;
    s64 n = 0;
    if (!drawnVertexRange(first, count, list, base, n)) return;
    FetchedArrays arrays;
    arrays.base = base;
    arrays.n = n;
    arrays.positions = fetchClientArray(glState.vertexArray, base, n, false);
    if (glState.colorArray.enabled) arrays.colors = fetchClientArray(glState.colorArray, base, n, true);
    if (glState.texCoordArray.enabled && glState.texture2D)
        arrays.texCoords = fetchClientArray(glState.texCoordArray, base, n, false);
    multiplyMatrices(glState.projectionMatrix, glState.modelviewMatrix, arrays.mvp);

    // An accepted quad is held back rather than drawn, and nothing else of this draw happens.
    if (fastPresent && offerFullScreenQuad(mode, count, arrays, list)) return;
    // A held-back quad goes into the batch before this draw's primitives, so the picture keeps the
    // guest's order.
    drawPendingQuad();
    drawByMode(mode, first, count, list, arrays);
}

}  // namespace

// For a list, base and n cover the smallest to the largest index as s32: {5, 2, 9} gives base 2
// and n 8; entries from 0x80000000 up count as negative, and hi starting at -1 makes an
// all-negative list draw nothing.
bool drawnVertexRange(s32 first, s32 count, const std::vector<u32>* list, s32& base, s64& n) {
    base = first;
    n = count;
    if (!list) return true;
    if (list->empty()) return false;
    s32 lo = 0x7FFFFFFF, hi = -1;
    for (u32 index : *list) {
        lo = std::min(lo, s32(index));
        hi = std::max(hi, s32(index));
    }
    if (hi < 0) return false;
    base = lo;
    // Computed in 64 bits: lo -2^31 with hi 2^31-1 gives 2^32.
    n = s64(hi) - lo + 1;
    return true;
}

// Element (row, col) sits at 4 * col + row; out is written while a and b are still read, so it
// must be a separate array.
void multiplyMatrices(const float* a, const float* b, float* out) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
            out[4 * col + row] = sum;
        }
}

std::vector<float> fetchClientArray(const ClientArray& array, s32 base, s64 n, bool normalise) {
    if (n <= 0) return {};
    const u32 e = elementSize(array.type);
    // Size 5 reads four components but its packed stride is still 5 elements.
    const int comps = std::clamp(array.size, 0, 4);
    const s64 stride = array.stride != 0 ? s64(array.stride) : s64(array.size) * e;
    // Defaults of the components the array does not provide.
    float defaults[4] = {0, 0, 0, 1};
    // Colours default missing channels to 1, so RGB data gets alpha 1; positions and texture
    // coordinates default to (0, 0, 0, 1).
    if (normalise)
        for (int c = comps; c < 4; ++c) defaults[c] = 1.0f;

    // A negative stride or a size below 1 reads nothing: every element is the defaults, kept
    // once rather than once per vertex, so a count alone never sizes a host buffer.
    if (comps == 0 || stride < 0) return std::vector<float>(defaults, defaults + 4);

    // Only the components used are read; the guest range is checked before anything is
    // allocated, and the host copy is exactly as large as that range.
    const u64 bytes = u64(n - 1) * u64(stride) + u64(comps) * e;
    // 32-bit address arithmetic, done unsigned: a large size makes base * stride exceed 64 bits.
    const u32 addr = array.pointer + u32(u64(s64(base)) * u64(stride));
    const std::vector<u8> block = readGuestBlock(addr, bytes);

    // Defaults go into every slot past comps first; the conversion below fills only the components
    // read.
    std::vector<float> out(size_t(n) * 4);
    for (s64 i = 0; i < n; ++i)
        for (int c = comps; c < 4; ++c) out[size_t(4 * i + c)] = defaults[c];
    const u8* src = block.data();
    float* dst = out.data();
    switch (array.type) {
    case glc::kByte:
        convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return float(s8(*p)); });
        break;
    case glc::kUnsignedByte:
        if (normalise)
            convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return float(*p) / 255.0f; });
        else
            convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return float(*p); });
        break;
    case glc::kShort:
        convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return float(load<s16>(p)); });
        break;
    case glc::kUnsignedShort:
        convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return float(load<u16>(p)); });
        break;
    case glc::kFloat:
        convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return load<float>(p); });
        break;
    case glc::kFixed:
        convertComponents(src, stride, n, comps, e, dst, [](const u8* p) { return fixedToFloat(load<s32>(p)); });
        break;
    default:  // GL_INT and the rest read as 0
        convertComponents(src, stride, n, comps, e, dst, [](const u8*) { return 0.0f; });
        break;
    }
    return out;
}

Vertex assembleVertex(const FetchedArrays& arrays, s64 index) {
    const s64 k = index - arrays.base;
    const float* p = fetchedElement(arrays.positions, k);
    const float x = p[0], y = p[1];
    // Components beyond the array's size are ignored here even when present in the fetched
    // element.
    const float z = glState.vertexArray.size >= 3 ? p[2] : 0.0f;
    const float w = glState.vertexArray.size >= 4 ? p[3] : 1.0f;
    const float* m = arrays.mvp;
    Vertex v;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
    v.w = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
    const float* c = arrays.colors.empty() ? glState.currentColor : fetchedElement(arrays.colors, k);
    v.r = c[0];
    v.g = c[1];
    v.b = c[2];
    v.a = c[3];
    if (!arrays.texCoords.empty()) {
        const float* t = fetchedElement(arrays.texCoords, k);
        const float* tm = glState.textureMatrix;
        // Only s and t pass through the texture matrix: its upper-left 2x2 part plus the
        // translation column.
        v.s = tm[0] * t[0] + tm[4] * t[1] + tm[12];
        v.t = tm[1] * t[0] + tm[5] * t[1] + tm[13];
    } else {
        v.s = v.t = 0.0f;
    }
    return v;
}

namespace {
int openTimeScopes = 0;
s64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// The post-increment makes only the scope opened while none was open the outermost one.
GlTimeScope::GlTimeScope() : startNs_(steadyNs()), outermost_(openTimeScopes++ == 0) {}

GlTimeScope::~GlTimeScope() {
    --openTimeScopes;
    if (outermost_) renderStats.glSeconds += double(steadyNs() - startNs_) / 1e9;
}

void drawPrimitives(u32 mode, s32 first, s32 count, const std::vector<u32>* list) {
    const GlTimeScope timed;
    ensureFramebufferSize();
    // Counted even when nothing is drawn because count is 0 or below or the vertex array is off.
    renderStats.drawCalls += 1;
    if (count > 0 && glState.vertexArray.enabled) {
        if (gpuActive)
            replayDrawOnGpu(mode, first, count, list);
        else
            drawSoftware(mode, first, count, list);
    }
}

namespace gles {

void glDrawArrays(u32 mode, s32 first, s32 count) { drawPrimitives(mode, first, count, nullptr); }

void glDrawElements(u32 mode, s32 count, u32 type, u32 indices) {
    std::vector<u32> list;
    if (count > 0) {
        // Any type other than GL_UNSIGNED_BYTE is read as two little-endian bytes: 0x34 0x12 gives
        // index 0x1234.
        const u32 e = type == glc::kUnsignedByte ? 1 : 2;
        // The count is checked against mapped guest memory before the list is sized by it.
        const std::vector<u8> raw = readGuestBlock(indices, u64(count) * e);
        list.resize(size_t(count));
        if (e == 1)
            for (s32 i = 0; i < count; ++i) list[i] = raw[i];
        else
            for (s32 i = 0; i < count; ++i) list[i] = u32(raw[2 * i] | raw[2 * i + 1] << 8);
    }
    // first is 0 because a list draw takes its range from the list's indices.
    drawPrimitives(mode, 0, count, &list);
}

}  // namespace gles
