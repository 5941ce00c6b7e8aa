void main()
{
    gl_FragColor = vec4(0.263, 0.545, 0.792, 1.0);
}
