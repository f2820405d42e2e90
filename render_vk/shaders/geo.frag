#version 450
// Alpha carries the mask bit to write.
layout(location = 0) noperspective in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() {
    out_color = v_color;
}
