attribute highp vec4 VertexCoord;
attribute highp vec4 MultiTexCoord;
uniform highp mat4 ModelViewProjectionMatrix;

void main()
{
    gl_Position = ModelViewProjectionMatrix * VertexCoord;
}
