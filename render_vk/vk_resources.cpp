// The GPU's copies of VRAM and what draws into them: images, render pass, framebuffer,
// sampler, descriptors, layouts, the pack pipeline, vertex buffers and the pipeline cache.
#include <initializer_list>

#include "render_vk/vk_shaders.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"

namespace psx::vk {

namespace {

// Builds the images, render pass, descriptors, layouts, shader modules and vertex buffers that
// draw into VRAM, and later takes them down. create_vram_image comes first, because
// create_render_targets makes a view of that image and then everything that depends on it, in
// dependency order. Graphics pipelines are left out of that bring-up: get_pipeline makes each one
// on first use and keeps it in its slot. All handles live in the shared State, where a failed step
// leaves null, so destroy_resources can run after a partial bring-up. Image layouts are tracked in
// TrackedImage, and img_to records the barriers that change them.
constexpr int kVramW = 1024, kVramH = 512;

// Lets a failing step print and return in one statement; in the functions that return int, the
// false becomes 0, their failure value.
bool fail(const char* text) {
    say("%s", text);
    return false;
}

// Prints nothing itself and hands back a null handle on failure, so that create_programs can test
// six modules together and print one message.
VkShaderModule make_module(Program program) {
    const SpirvProgram code = spirv(program);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants this size in bytes although the code is passed as 32-bit words.
    info.codeSize = code.bytes;
    info.pCode = code.words;
    VkShaderModule module = VK_NULL_HANDLE;
    if (procs().vkCreateShaderModule(state().device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

// Skips the parts that were never made, so it also cleans up after a build_image that stopped
// halfway. The final reset puts the layout back to undefined and nulls the handles, which makes a
// second call harmless. The GPU must have finished with the image.
void destroy_image(TrackedImage& image) {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (image.view) vk.vkDestroyImageView(d, image.view, nullptr);
    if (image.image) vk.vkDestroyImage(d, image.image, nullptr);
    if (image.memory) vk.vkFreeMemory(d, image.memory, nullptr);
    image = TrackedImage{};
}

// What a failed step says; a quiet make (no messages) takes back what it made instead.
struct ImageMessages {
    const char* create;
    const char* no_memory;
    const char* memory;
};

// Makes the image, binds device-local memory to it and adds a view if asked. With messages, a
// failure prints and leaves the parts already made in out, for destroy_resources to release;
// without them, it releases the parts at once and stays silent.
bool build_image(VkFormat format, int width, int height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                 bool with_view, const ImageMessages* messages, TrackedImage& out) {
    Procs& vk = procs();
    State& s = state();
    // Overwrites whatever out held without destroying it, so a caller reusing an entry must have
    // destroyed its old image first.
    out = TrackedImage{};
    const auto give_up = [&](const char* text) {
        if (messages) return fail(text);
        destroy_image(out);
        return false;
    };
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {(uint32_t)width, (uint32_t)height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Matches the undefined layout of a fresh TrackedImage, so the first img_to starts from the
    // true state. A transition out of undefined may discard the contents, which is why new images
    // are cleared or fully written before being read.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vk.vkCreateImage(s.device, &info, nullptr, &out.image) != VK_SUCCESS) {
        // Vulkan does not promise a usable handle after a failed create, and destroy_image decides
        // by testing the handle, so it is nulled by hand here and at the later steps.
        out.image = VK_NULL_HANDLE;
        return give_up(messages ? messages->create : nullptr);
    }
    out.aspect = aspect;
    out.width = width;
    out.height = height;
    VkMemoryRequirements req;
    vk.vkGetImageMemoryRequirements(s.device, out.image, &req);
    // The type must be one of those the image allows in memoryTypeBits and also be device-local; a
    // negative result means that there is none.
    const int type = find_memory_type(s.memory_props, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) return give_up(messages ? messages->no_memory : nullptr);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = (uint32_t)type;
    if (vk.vkAllocateMemory(s.device, &alloc, nullptr, &out.memory) != VK_SUCCESS) {
        out.memory = VK_NULL_HANDLE;
        return give_up(messages ? messages->memory : nullptr);
    }
    vk.vkBindImageMemory(s.device, out.image, out.memory, 0);
    if (!with_view) return true;
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = out.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {aspect, 0, 1, 0, 1};
    if (vk.vkCreateImageView(s.device, &view, nullptr, &out.view) != VK_SUCCESS) {
        out.view = VK_NULL_HANDLE;
        return give_up("image view failed");
    }
    return true;
}

// The VRAM image is made without a view (its view comes later) and has messages of its own.
bool make_image(VkFormat format, int width, int height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                TrackedImage& out, bool with_view) {
    static constexpr ImageMessages kImage{"image create failed", "image memory alloc failed",
                                          "image memory alloc failed"};
    static constexpr ImageMessages kVram{"vram image create failed", "no device-local memory",
                                         "vram memory alloc failed"};
    // The missing view doubles as the sign that this is the VRAM image, so another image made here
    // without a view would print the VRAM messages.
    return build_image(format, width, height, usage, aspect, with_view, with_view ? &kImage : &kVram, out);
}

// Makes a vertex buffer that stays mapped until destroy_buffer. On failure the parts made so far
// remain in out, and destroy_resources releases them.
bool create_buffer_mapped(VkDeviceSize size, MappedBuffer& out) {
    Procs& vk = procs();
    State& s = state();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!made(vk.vkCreateBuffer(s.device, &info, nullptr, &out.buffer), out.buffer, "vertex buffer failed"))
        return false;
    VkMemoryRequirements req;
    vk.vkGetBufferMemoryRequirements(s.device, out.buffer, &req);
    // Host-visible memory can be mapped, and host-coherent memory makes CPU writes visible to the
    // device without explicit flushes.
    const int type = find_memory_type(s.memory_props, req.memoryTypeBits,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = (uint32_t)type;
    // The test for a negative type comes first and short-circuits, so the index cast from it above
    // never reaches the driver.
    if (type < 0 || vk.vkAllocateMemory(s.device, &alloc, nullptr, &out.memory) != VK_SUCCESS) {
        out.memory = VK_NULL_HANDLE;
        return fail("vertex buffer memory failed");
    }
    vk.vkBindBufferMemory(s.device, out.buffer, out.memory, 0);
    if (vk.vkMapMemory(s.device, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped) != VK_SUCCESS) {
        out.mapped = nullptr;
        return fail("vertex buffer memory failed");
    }
    return true;
}

void destroy_buffer(MappedBuffer& b) {
    Procs& vk = procs();
    VkDevice d = state().device;
    if (b.mapped) vk.vkUnmapMemory(d, b.memory);
    if (b.buffer) vk.vkDestroyBuffer(d, b.buffer, nullptr);
    if (b.memory) vk.vkFreeMemory(d, b.memory, nullptr);
    b = MappedBuffer{};
}

// Moves the image to the transfer destination layout, as the clear needs, and leaves it there; the
// caller makes the next transition. Only the first of the four channel words takes the value, the
// others stay zero. The words are raw bits, read as floats for a UNORM image, so 0 means zero for
// both integer and UNORM formats, but 1 would not mean full intensity.
void clear_color(VkCommandBuffer cmd, TrackedImage& image, uint32_t value) {
    img_to(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkClearColorValue clear{};
    clear.uint32[0] = value;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    procs().vkCmdClearColorImage(cmd, image.image, image.layout, &clear, 1, &range);
}

// Describes a pass that draws on top of what VRAM already holds: colour and stencil are loaded at
// the start and stored at the end. Discarding either would lose earlier drawing or the mask bits
// kept in the stencil. The depth half is neither loaded nor stored, since no depth test uses it.
bool create_render_pass() {
    State& s = state();
    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Initial and final layouts are equal, so the pass makes no transition of its own. Both images
    // must already be in these layouts when it begins, and they are still in them when it ends.
    att[0].initialLayout = att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[1].format = s.stencil_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    att[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[1].initialLayout = att[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colour;
    sub.pDepthStencilAttachment = &depth;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = 2;
    info.pAttachments = att;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    return made(procs().vkCreateRenderPass(s.device, &info, nullptr, &s.vram_pass), s.vram_pass, "render pass failed");
}

// Needs the VRAM view, the stencil image and the render pass to exist already, and makes the
// sampler that create_descriptors then writes into its sets.
bool create_framebuffer_and_sampler() {
    Procs& vk = procs();
    State& s = state();
    // The order must follow the render pass's attachments: colour is 0, stencil is 1.
    const VkImageView views[2] = {s.vram.view, s.stencil.view};
    VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fb.renderPass = s.vram_pass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    // The size is that of the scaled images: at scale 2 it is 2048 by 1024.
    fb.width = (uint32_t)(kVramW * s.scale);
    fb.height = (uint32_t)(kVramH * s.scale);
    fb.layers = 1;
    if (!made(vk.vkCreateFramebuffer(s.device, &fb, nullptr, &s.vram_fb), s.vram_fb, "framebuffer failed"))
        return false;
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // Nearest filtering is required for the raw image, whose 16-bit integer format cannot be
    // filtered linearly, and it keeps neighbouring VRAM texels from mixing.
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    return made(vk.vkCreateSampler(s.device, &sampler, nullptr, &s.sampler), s.sampler, "sampler failed");
}

bool make_set_layout(const VkDescriptorSetLayoutBinding* bindings, uint32_t count, VkDescriptorSetLayout* out,
                     const char* label) {
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = count;
    info.pBindings = bindings;
    return made(procs().vkCreateDescriptorSetLayout(state().device, &info, nullptr, out), *out, label);
}

// Makes the three set layouts, a pool of exactly the needed size and all the sets, then points the
// texture and pack sets at their images. The blit sets are only allocated here; next_blit_set
// points each at its source later.
bool create_descriptors() {
    Procs& vk = procs();
    State& s = state();
    const VkDescriptorSetLayoutBinding frag_sampler{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                                    VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    const VkDescriptorSetLayoutBinding pack[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
    if (!make_set_layout(&frag_sampler, 1, &s.dsl_tex, "dsl tex") ||
        !make_set_layout(&frag_sampler, 1, &s.dsl_blit, "dsl blit") ||
        !make_set_layout(pack, 2, &s.dsl_pack, "dsl pack"))
        return false;
    // One sampler each for the texture and pack sets plus one per blit set gives 2 + 64 = 66
    // samplers in 66 sets; the single storage image belongs to the pack set. A further set or
    // binding needs these numbers raised, or its allocation may fail.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 + kBlitSets},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 2 + kBlitSets;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    if (!made(vk.vkCreateDescriptorPool(s.device, &pool, nullptr, &s.desc_pool), s.desc_pool, "desc pool"))
        return false;
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = s.desc_pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s.dsl_tex;
    if (vk.vkAllocateDescriptorSets(s.device, &alloc, &s.tex_set) != VK_SUCCESS) return fail("desc set alloc");
    alloc.pSetLayouts = &s.dsl_pack;
    if (vk.vkAllocateDescriptorSets(s.device, &alloc, &s.pack_set) != VK_SUCCESS) return fail("desc set alloc");
    VkDescriptorSetLayout blit_layouts[kBlitSets];
    // Allocation takes one layout per set, so the same blit layout is repeated for each of them.
    for (auto& l : blit_layouts) l = s.dsl_blit;
    alloc.descriptorSetCount = kBlitSets;
    alloc.pSetLayouts = blit_layouts;
    if (vk.vkAllocateDescriptorSets(s.device, &alloc, s.blit_sets) != VK_SUCCESS) return fail("blit set alloc");

    // The raw image is described twice, in two layouts: shader-read when textures are sampled from
    // it, general when the pack program writes it. A descriptor does not move the image, so an
    // img_to to the matching layout has to precede each use.
    const VkDescriptorImageInfo raw{s.sampler, s.raw.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo vram{s.sampler, s.vram.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo raw_storage{VK_NULL_HANDLE, s.raw.view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet writes[3]{};
    // Sets what most of the writes share. Binding 0 comes from the zero initialisation, so only
    // the storage image write has to name its binding and change the type.
    for (auto& w : writes) {
        w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    writes[0].dstSet = s.tex_set;
    writes[0].pImageInfo = &raw;
    writes[1].dstSet = s.pack_set;
    writes[1].pImageInfo = &vram;
    writes[2].dstSet = s.pack_set;
    writes[2].dstBinding = 1;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    writes[2].pImageInfo = &raw_storage;
    vk.vkUpdateDescriptorSets(s.device, 3, writes, 0, nullptr);
    return true;
}

// Builds a layout with at most one descriptor set and one push constant range that starts at byte
// 0. A null set gives a layout without descriptors, as the untextured geometry uses.
bool make_pipeline_layout(const VkDescriptorSetLayout* set, VkShaderStageFlags stages, uint32_t bytes,
                          VkPipelineLayout* out, const char* label) {
    const VkPushConstantRange range{stages, 0, bytes};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = set ? 1 : 0;
    info.pSetLayouts = set;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    return made(procs().vkCreatePipelineLayout(state().device, &info, nullptr, out), *out, label);
}

bool create_programs() {
    Procs& vk = procs();
    State& s = state();
    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // The sizes must cover the push constant blocks of the shaders and the bytes pushed when
    // recording; the 48 of the blit layout is the size of BlitPush. A push must also name the same
    // stages as the range given here.
    if (!make_pipeline_layout(nullptr, VK_SHADER_STAGE_VERTEX_BIT, 12, &s.pl_geo, "pl geo") ||
        !make_pipeline_layout(&s.dsl_tex, vf, 48, &s.pl_tex, "pl tex") ||
        !make_pipeline_layout(&s.dsl_blit, vf, 48, &s.pl_blit, "pl blit") ||
        !make_pipeline_layout(&s.dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 12, &s.pl_pack, "pl pack"))
        return false;
    // These six modules stay alive until destroy_resources, because make_pipeline needs them
    // whenever a new combination is first drawn.
    s.geo_vert = make_module(Program::GeoVert);
    s.geo_frag = make_module(Program::GeoFrag);
    s.tex_vert = make_module(Program::GeoTexVert);
    s.tex_frag = make_module(Program::GeoTexFrag);
    s.blit_vert = make_module(Program::BlitVert);
    s.blit_frag = make_module(Program::BlitFrag);
    if (!s.geo_vert || !s.geo_frag || !s.tex_vert || !s.tex_frag || !s.blit_vert || !s.blit_frag)
        return fail("shader module failed");
    VkShaderModule pack = make_module(Program::PackComp);
    if (!pack) return fail("pack module failed");
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = pack;
    info.stage.pName = "main";
    info.layout = s.pl_pack;
    const VkResult r = vk.vkCreateComputePipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &s.pack_pipeline);
    // A finished pipeline no longer needs its module, and the pack pipeline is the only one made
    // from this one. Destroying it before the result is tested covers success and failure alike.
    vk.vkDestroyShaderModule(s.device, pack, nullptr);
    if (r != VK_SUCCESS) {
        s.pack_pipeline = VK_NULL_HANDLE;
        return fail("pack pipeline failed");
    }
    return true;
}

} // namespace

// Passing no messages selects the quiet mode of build_image, so a failure prints nothing and
// leaves out empty.
bool make_plain_image(VkFormat format, int width, int height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                      bool with_view, TrackedImage& out) {
    return build_image(format, width, height, usage, aspect, with_view, nullptr, out);
}

void destroy_plain_image(TrackedImage& image) { destroy_image(image); }

// Records a barrier from the tracked layout to the new one, with the stages and accesses that
// layout_access gives for each side. The tracked value changes at recording time, not when the GPU
// runs the barrier, so command buffers must execute in the order they were recorded. Call it
// outside the VRAM render pass, which declares no self-dependency that would allow a barrier
// inside.
void img_to(VkCommandBuffer cmd, TrackedImage& image, VkImageLayout to) {
    // Nothing is recorded when the layout already matches, so this does not order two uses in the
    // same layout; a write followed by another access there needs a barrier of its own.
    if (image.layout == to) return;
    const LayoutAccess from_side = layout_access(image.layout);
    const LayoutAccess to_side = layout_access(to);
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = from_side.access;
    b.dstAccessMask = to_side.access;
    b.oldLayout = image.layout;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.image;
    b.subresourceRange = {image.aspect, 0, 1, 0, 1};
    procs().vkCmdPipelineBarrier(cmd, from_side.stage, to_side.stage, 0, 0, nullptr, 0, nullptr, 1, &b);
    image.layout = to;
}

// Makes the scaled VRAM image and records its clear to zero, leaving it tracked as a transfer
// source. Returns 1 on success and 0 on failure.
int create_vram_image() {
    State& s = state();
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, kVramW * s.scale, kVramH * s.scale,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, s.vram, false))
        return 0;
    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return fail("vram image create failed");
    clear_color(cmd, s.vram, 0);
    img_to(cmd, s.vram, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s.pending = true;
    return 1;
}

// Makes the rest in dependency order: images, their first clears, render pass, framebuffer and
// sampler, descriptors, programs, buffers. It needs the image from create_vram_image. On failure
// it returns 0 and leaves what was made for destroy_resources.
int create_render_targets() {
    Procs& vk = procs();
    State& s = state();
    const int sw = kVramW * s.scale, sh = kVramH * s.scale;
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = s.vram.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!made(vk.vkCreateImageView(s.device, &view, nullptr, &s.vram.view), s.vram.view, "vram image view failed"))
        return false;
    const VkImageUsageFlags copy_in = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // The raw mirror keeps the console's own 16-bit words at native size, 1024 by 512 whatever the
    // scale. The storage usage lets the pack program write it and the sampled usage lets texture
    // drawing read it.
    if (!make_image(VK_FORMAT_R16_UINT, kVramW, kVramH,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | copy_in | VK_IMAGE_USAGE_STORAGE_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                    s.raw, true))
        return 0;
    // The second format is queried only if the first cannot be a depth-stencil attachment;
    // otherwise its features stay zero when the choice is made.
    VkFormatProperties d24{}, d32{};
    vk.vkGetPhysicalDeviceFormatProperties(s.physical, VK_FORMAT_D24_UNORM_S8_UINT, &d24);
    if (!(d24.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        vk.vkGetPhysicalDeviceFormatProperties(s.physical, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32);
    s.stencil_format = choose_stencil_format(d24.optimalTilingFeatures, d32.optimalTilingFeatures);
    if (!make_image(s.stencil_format, sw, sh,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, s.stencil, true) ||
        !make_image(VK_FORMAT_R8G8B8A8_UNORM, sw, sh, copy_in, VK_IMAGE_ASPECT_COLOR_BIT, s.copy, true) ||
        !make_image(VK_FORMAT_R8G8B8A8_UNORM, kVramW, kVramH, copy_in, VK_IMAGE_ASPECT_COLOR_BIT, s.upload, true))
        return 0;

    VkCommandBuffer cmd = begin_oneshot();
    if (!cmd) return fail("image create failed");
    // The raw image and the stencil are cleared because both can be read before anything has
    // written them: texture drawing samples the one and the render pass loads the other.
    clear_color(cmd, s.raw, 0);
    img_to(cmd, s.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cmd, s.stencil, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearDepthStencilValue zero{0.0f, 0};
    const VkImageSubresourceRange ds{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    vk.vkCmdClearDepthStencilImage(cmd, s.stencil.image, s.stencil.layout, &zero, 1, &ds);
    // Written out by hand so that the clear is finished before the stencil is loaded and tested,
    // which happens from the early fragment tests on. It leaves the layout that the render pass
    // expects.
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = s.stencil.image;
    b.subresourceRange = ds;
    vk.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                            nullptr, 0, nullptr, 1, &b);
    // This barrier bypassed img_to, so the tracked layout must be updated here, or the next
    // transition would start from the wrong one.
    s.stencil.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    s.pending = true;

    // The order matters: the framebuffer needs the render pass, the descriptors need the sampler,
    // and the pipeline layouts need the set layouts. The short-circuit stops at the first failure.
    if (!create_render_pass() || !create_framebuffer_and_sampler() || !create_descriptors() || !create_programs() ||
        !create_buffer_mapped(kGeoBufferBytes, s.geo_vb) || !create_buffer_mapped(kTexBufferBytes, s.tex_vb))
        return 0;

    gpu_sync();
    s.ready = true;
    // Queues all of VRAM, so the new images start from the CPU shadow's contents. The bounds are
    // inclusive, hence 1023 and 511.
    queue_upload(0, 0, kVramW - 1, kVramH - 1);
    flush_cpu_upload();
    return 1;
}

// Fills in the state that the pipelines share and takes the rest from desc. The pointers in desc
// need to stay valid only during this call. It prints nothing on failure and returns null, leaving
// any message to the caller.
VkPipeline build_graphics_pipeline(const PipelineDesc& desc) {
    Procs& vk = procs();
    State& s = state();

    VkPipelineShaderStageCreateInfo stages[2]{};
    for (auto& st : stages) {
        st.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        st.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = desc.vert;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = desc.frag;
    VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    input.vertexBindingDescriptionCount = desc.binding ? 1 : 0;
    input.pVertexBindingDescriptions = desc.binding;
    input.vertexAttributeDescriptionCount = desc.attr_count;
    input.pVertexAttributeDescriptions = desc.attrs;
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are given; the rectangles are dynamic, so each command buffer must set a
    // viewport and a scissor before drawing.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendStateCreateInfo colour{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colour.attachmentCount = 1;
    colour.pAttachments = &desc.blend;
    // All four constants get the same value, so the constant-alpha factors chosen in make_pipeline
    // read it from the fourth.
    for (float& c : colour.blendConstants) c = desc.blend_constant;
    const VkDynamicState dynamic_states[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                              VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    // The stencil reference is last in the array, so a count of 2 leaves it out and the pipeline
    // keeps the reference from its depth-stencil state, if it has one.
    dynamic.dynamicStateCount = desc.dynamic_stencil_reference ? 3 : 2;
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = desc.depth_stencil;
    info.pColorBlendState = &colour;
    info.pDynamicState = &dynamic;
    info.layout = desc.layout;
    info.renderPass = desc.pass;
    info.subpass = 0;
    VkPipeline made = VK_NULL_HANDLE;
    if (vk.vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &made) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return made;
}

namespace {

// A pipeline of the slot's kind, blend, mask mode and colour.
VkPipeline make_pipeline(int kind, int blend, int mask_mode, int colour_off) {
    State& s = state();

    // A vertex is two position floats and four more floats, 8 + 16 = 24 bytes. The stride must
    // match what the batches write and the buffer size: 65536 vertices of 24 bytes fill the
    // 0x180000 bytes of kGeoBufferBytes.
    const VkVertexInputBindingDescription geo_binding{0, 24, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription geo_attrs[2] = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                                                            {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8}};
    // The nine attributes are packed without gaps; the last is one float at 72, so the stride is
    // 76. 24576 such vertices fill the 0x1C8000 bytes of kTexBufferBytes.
    const VkVertexInputBindingDescription tex_binding{0, 76, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription tex_attrs[9] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},        {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
        {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {3, 0, VK_FORMAT_R32G32_SFLOAT, 32},
        {4, 0, VK_FORMAT_R32G32_SFLOAT, 40},       {5, 0, VK_FORMAT_R32_SFLOAT, 48},
        {6, 0, VK_FORMAT_R32_SFLOAT, 52},          {7, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 56},
        {8, 0, VK_FORMAT_R32_SFLOAT, 72}};
    struct KindSetup {
        VkShaderModule vert, frag;
        const VkVertexInputBindingDescription* binding;
        const VkVertexInputAttributeDescription* attrs;
        uint32_t attr_count;
        VkPipelineLayout layout;
    };
    const KindSetup kinds[3] = {{s.geo_vert, s.geo_frag, &geo_binding, geo_attrs, 2, s.pl_geo},
                                {s.tex_vert, s.tex_frag, &tex_binding, tex_attrs, 9, s.pl_tex},
                                {s.blit_vert, s.blit_frag, nullptr, nullptr, 0, s.pl_blit}}; // blit: no vertices
    // The kind indexes the table unchecked, so it must be 0, 1 or 2.
    const KindSetup& k = kinds[kind];
    PipelineDesc desc;
    desc.vert = k.vert;
    desc.frag = k.frag;
    desc.binding = k.binding;
    desc.attrs = k.attrs;
    desc.attr_count = k.attr_count;
    desc.layout = k.layout;
    desc.pass = s.vram_pass;
    VkStencilOpState stencil{};
    stencil.failOp = stencil.depthFailOp = VK_STENCIL_OP_KEEP;
    // Only bit 0 of the stencil is compared and written; it holds the mask bit.
    stencil.compareMask = stencil.writeMask = 1;
    // Mode 0 draws everywhere and stores the reference bit. Mode 1 draws only where the stored bit
    // equals the reference and leaves it alone. Other modes also flip it: with reference 0, a
    // pixel holding 0 is drawn and becomes 1, so a second primitive over it in the same batch
    // fails the test.
    stencil.compareOp = mask_mode == 0 ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_EQUAL;
    stencil.passOp = mask_mode == 0   ? VK_STENCIL_OP_REPLACE
                     : mask_mode == 1 ? VK_STENCIL_OP_KEEP
                                      : VK_STENCIL_OP_INVERT;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.stencilTestEnable = VK_TRUE; // the mask bits; depth is never tested or written
    depth.front = depth.back = stencil;
    desc.depth_stencil = &depth;
    desc.dynamic_stencil_reference = true;
    // Console blend modes as fixed-function blending; the written alpha is the fragment's.
    VkPipelineColorBlendAttachmentState& att = desc.blend;
    // With colour off, a draw changes only the stencil.
    att.colorWriteMask = colour_off ? 0
                                    : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                          VK_COLOR_COMPONENT_A_BIT;
    desc.blend_constant = 1.0f;
    // Blend 0 is opaque. With source 0.4 over destination 0.8, blend 1 averages to 0.6, blend 2
    // adds to 1.2, which is clamped to 1, blend 3 subtracts the source from the destination for
    // 0.4, and blend 4 adds a quarter of the source for 0.9.
    if (blend != 0) {
        att.blendEnable = VK_TRUE;
        att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        att.alphaBlendOp = VK_BLEND_OP_ADD;
        att.colorBlendOp = blend == 3 ? VK_BLEND_OP_REVERSE_SUBTRACT : VK_BLEND_OP_ADD;
        att.srcColorBlendFactor = (blend == 1 || blend == 4) ? VK_BLEND_FACTOR_CONSTANT_ALPHA : VK_BLEND_FACTOR_ONE;
        att.dstColorBlendFactor = blend == 1 ? VK_BLEND_FACTOR_CONSTANT_ALPHA : VK_BLEND_FACTOR_ONE;
        desc.blend_constant = blend == 1 ? 0.5f : blend == 4 ? 0.25f : 1.0f;
    }
    const VkPipeline made = build_graphics_pipeline(desc);
    if (!made) say("graphics pipeline create failed");
    return made;
}

} // namespace

// Returns the cached pipeline for the combination, making it on first use. Null means an invalid
// combination or a failed creation; a failure leaves the slot empty, so the next request tries
// again. Callers must be ready to drop the draw.
VkPipeline get_pipeline(int kind, int blend, int mask_mode, int colour_off) {
    State& s = state();
    const int slot = pipeline_slot(kind, blend, mask_mode, colour_off);
    if (slot < 0) return VK_NULL_HANDLE;
    if (!s.pipelines[slot]) s.pipelines[slot] = make_pipeline(kind, blend, mask_mode, colour_off);
    return s.pipelines[slot];
}

// Releases everything made here, testing each handle so that a partial bring-up is handled too.
// The device must still exist and the GPU must be idle, since Vulkan forbids destroying objects in
// use.
void destroy_resources() {
    Procs& vk = procs();
    State& s = state();
    VkDevice d = s.device;
    for (VkPipeline& p : s.pipelines) {
        if (p) vk.vkDestroyPipeline(d, p, nullptr);
        p = VK_NULL_HANDLE;
    }
    if (s.pack_pipeline) vk.vkDestroyPipeline(d, s.pack_pipeline, nullptr);
    for (VkShaderModule* m :
         {&s.geo_vert, &s.geo_frag, &s.tex_vert, &s.tex_frag, &s.blit_vert, &s.blit_frag})
        if (*m) vk.vkDestroyShaderModule(d, *m, nullptr);
    for (VkPipelineLayout* l : {&s.pl_geo, &s.pl_tex, &s.pl_blit, &s.pl_pack})
        if (*l) vk.vkDestroyPipelineLayout(d, *l, nullptr);
    // Destroying the pool also frees the sets allocated from it, so they are not freed one by one.
    if (s.desc_pool) vk.vkDestroyDescriptorPool(d, s.desc_pool, nullptr);
    for (VkDescriptorSetLayout* l : {&s.dsl_tex, &s.dsl_blit, &s.dsl_pack})
        if (*l) vk.vkDestroyDescriptorSetLayout(d, *l, nullptr);
    if (s.sampler) vk.vkDestroySampler(d, s.sampler, nullptr);
    if (s.vram_fb) vk.vkDestroyFramebuffer(d, s.vram_fb, nullptr);
    if (s.vram_pass) vk.vkDestroyRenderPass(d, s.vram_pass, nullptr);
    destroy_buffer(s.geo_vb);
    destroy_buffer(s.tex_vb);
    destroy_image(s.vram);
    destroy_image(s.raw);
    destroy_image(s.stencil);
    destroy_image(s.copy);
    destroy_image(s.upload);
}

} // namespace psx::vk
