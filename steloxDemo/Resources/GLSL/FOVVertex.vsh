attribute highp vec4 VertexCoord;
uniform highp mat4 ModelViewProjectionMatrix;

void main()
{
    gl_Position = ModelViewProjectionMatrix * VertexCoord;
}
