void main()
{
    gl_FragColor = vec4(0.65, 0.886, 0.18, 1.0);
}
