attribute highp vec4 VertexCoord;
attribute highp vec4 MultiTexCoord;
varying mediump vec4 texc;
uniform highp mat4 ModelViewProjectionMatrix;

void main()
{
    gl_Position = ModelViewProjectionMatrix * VertexCoord;
    texc = MultiTexCoord;
    gl_PointSize = 0.5;
}
